// DialupEntries: the names of the dial-up entries the connection page offers.
//
// The one place the user interface asks the dial-up service for its phone book. An empty list
// when no entry can be listed. User-interface thread.
#pragma once

#include <string>
#include <vector>

class DialupEntries {
public:
    static std::vector<std::string> list();
};
