// TlsPorts: the ports that carry POP3 and SMTP in TLS from the first byte (RFC 8314 section 7.3).
#pragma once

namespace TlsPorts {

inline constexpr int kPop3s = 995;
inline constexpr int kSubmissions = 465;

}  // namespace TlsPorts
