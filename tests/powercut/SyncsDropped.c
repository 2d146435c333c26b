/* Loaded into the gateway (LD_PRELOAD) by the power-cut test's second negative control: every
 * sync a program asks for succeeds at once without reaching the disk, whatever path in the
 * program asked for it. A cut then finds only what the kernel's own writeback had written. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}

int syncfs(int fd) {
    (void)fd;
    return 0;
}

void sync(void) {}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags) {
    (void)fd;
    (void)offset;
    (void)nbytes;
    (void)flags;
    return 0;
}
