/* Sets TCP_NODELAY on every TCP socket a program connects, when preloaded (LD_PRELOAD): the flow
 * benchmark runs fetchmail with it too, to measure it without the stall that Nagle's algorithm
 * and delayed acknowledgements give a client that writes a command in two pieces. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

int connect(int fd, const struct sockaddr* address, socklen_t length) {
    static int (*real_connect)(int, const struct sockaddr*, socklen_t);
    if (real_connect == NULL) {
        real_connect = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
    }
    int result = real_connect(fd, address, length);
    int saved = errno;
    if ((result == 0 || errno == EINPROGRESS) &&
        (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        int on = 1;
        (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    errno = saved;
    return result;
}
