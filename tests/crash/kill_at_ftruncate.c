/* Preloaded into lic_tool: the process dies the moment it would cut a file,
   as a save interrupted between writing a file in place and truncating it. */
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

int ftruncate(int fd, off_t length)
{
    (void)fd;
    (void)length;
    raise(SIGKILL);
    return -1;
}
