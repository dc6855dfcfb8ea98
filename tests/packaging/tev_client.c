/* A client of the installed libtev, built from nothing but what pkg-config says of tev. */
#include <stdio.h>
#include <tev.h>

int main(void)
{
    tev_session *session = tev_open("client");
    if (!session) {
        puts("no session");
        return 3;
    }
    tev_close(session);
    puts("session");
    return 0;
}
