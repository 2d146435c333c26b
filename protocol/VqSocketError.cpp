/*
 * Maps POSIX errno values and getaddrinfo results to the Winsock-style numbers the clients' error
 * tables use, through two stateless switch statements. fromLookup hands EAI_SYSTEM to fromErrno,
 * so a system failure during a lookup gets the same number as the same failure on a socket.
 */
#include "protocol/VqSocketError.h"

#include <netdb.h>

#include <cerrno>

// Zero stays zero, so a caller can pass errno after a call that may have succeeded. Pairs that
// mean the same to a caller share one number: EACCES and EPERM give 10013, EMFILE and ENFILE
// 10024, ENOBUFS and ENOMEM 10055, EPIPE and ESHUTDOWN 10058.
int VqSocketError::fromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case EINTR:
            return 10004;
        case EBADF:
            return 10009;
        case EACCES:
        case EPERM:
            return 10013;
        case EFAULT:
            return 10014;
        case EINVAL:
            return 10022;
        case EMFILE:
        case ENFILE:
            return 10024;
        // ETIMEDOUT below also gives 10060, so a receive that hit its time-out and a connection
        // that timed out read alike in the error table.
        case EAGAIN:
            return 10060;  // SO_RCVTIMEO expired (EWOULDBLOCK is the same number on Linux)
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return 10037;
        case ENOTSOCK:
            return 10038;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case EPFNOSUPPORT:
            return 10046;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return 10053;
        case ECONNRESET:
            return 10054;
        case ENOBUFS:
        case ENOMEM:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        case EPIPE:
        case ESHUTDOWN:
            return 10058;
        case ETOOMANYREFS:
            return 10059;
        case ETIMEDOUT:
            return 10060;
        case ECONNREFUSED:
            return 10061;
        case ELOOP:
            return 10062;
        case ENAMETOOLONG:
            return 10063;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return 10065;
        case ENOTEMPTY:
            return 10066;
        case EUSERS:
            return 10068;
        case EDQUOT:
            return 10069;
        case ESTALE:
            return 10070;
        case EREMOTE:
            return 10071;
        default:
            return 10022;
    }
}

// A lookup that ran out of memory shares 10055 with ENOMEM, and any EAI code not listed falls back
// to 11003, the number of EAI_FAIL, so it still reports a failure.
int VqSocketError::fromLookup(int eai, int err) {
    switch (eai) {
        case 0:
            return 0;
        case EAI_NONAME:
            return 11001;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return 11004;
        case EAI_MEMORY:
            return 10055;
        // `err` is read only in this case; for every other result it is ignored, so a caller may
        // pass errno whatever getaddrinfo returned.
        case EAI_SYSTEM:
            return fromErrno(err);
        default:
            return 11003;
    }
}
