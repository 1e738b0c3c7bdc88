/* Preloaded into the program: a file system that refuses renameat2's flags
   (as some network and FUSE file systems do), so that a new key is put in
   place with link() and unlink() instead. Each refusal touches the file that
   NO_RENAME_NOREPLACE_MARK names, so that the test knows it was called. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
    const char *mark = getenv("NO_RENAME_NOREPLACE_MARK");
    (void)olddirfd;
    (void)oldpath;
    (void)newdirfd;
    (void)newpath;
    (void)flags;
    if (mark) {
        int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            close(fd);
    }
    errno = EINVAL;
    return -1;
}
