// Client settings in one line, in the order of the struct's fields, for tables of cases.
#pragma once

#include <string>

#include "engine/oauth/OAuthProvider.h"

inline OAuthClientSettings clientSettings(OAuthKind kind, std::string clientId,
                                          std::string clientSecret = {}, std::string tenant = {},
                                          std::string authorizeUrl = {}, std::string tokenUrl = {},
                                          std::string deviceUrl = {}, std::string scope = {}) {
    OAuthClientSettings s;
    s.kind = kind;
    s.clientId = std::move(clientId);
    s.clientSecret = std::move(clientSecret);
    s.tenant = std::move(tenant);
    s.authorizeUrl = std::move(authorizeUrl);
    s.tokenUrl = std::move(tokenUrl);
    s.deviceUrl = std::move(deviceUrl);
    s.scope = std::move(scope);
    return s;
}
