/* The reference for the line-echo bench: a minimal epoll echo server on 127.0.0.1.
 * Listens on a free port, prints it on the first line of standard output, then sends back
 * every byte each client sends, until it is killed. Level-triggered, non-blocking; what a
 * client does not take at once waits in its own buffer. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

struct conn {
  char *out;
  size_t len, cap;
};

static struct conn conns[65536];

static void watch(int ep, int fd, unsigned events, int op) {
  struct epoll_event ev = {.events = events, .data.fd = fd};
  epoll_ctl(ep, op, fd, &ev);
}

static void drop(int ep, int fd) {
  epoll_ctl(ep, EPOLL_CTL_DEL, fd, NULL);
  free(conns[fd].out);
  memset(&conns[fd], 0, sizeof conns[fd]);
  close(fd);
}

/* Sends what is waiting; 0 when the connection failed. */
static int flush_out(int ep, int fd) {
  struct conn *c = &conns[fd];
  size_t done = 0;
  while (done < c->len) {
    ssize_t n = send(fd, c->out + done, c->len - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += (size_t)n;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return 0;
    }
  }
  memmove(c->out, c->out + done, c->len - done);
  c->len -= done;
  watch(ep, fd, c->len ? EPOLLIN | EPOLLOUT : EPOLLIN, EPOLL_CTL_MOD);
  return 1;
}

int main(void) {
  int lfd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
  socklen_t alen = sizeof a;
  if (lfd < 0 || bind(lfd, (struct sockaddr *)&a, sizeof a) != 0 || listen(lfd, SOMAXCONN) != 0 ||
      getsockname(lfd, (struct sockaddr *)&a, &alen) != 0)
    return 1;
  printf("%u\n", ntohs(a.sin_port));
  fflush(stdout);
  int ep = epoll_create1(EPOLL_CLOEXEC);
  watch(ep, lfd, EPOLLIN, EPOLL_CTL_ADD);
  static char buf[65536];
  struct epoll_event evs[256];
  for (;;) {
    int n = epoll_wait(ep, evs, 256, -1);
    for (int i = 0; i < n; ++i) {
      int fd = evs[i].data.fd;
      if (fd == lfd) {
        int c;
        while ((c = accept4(lfd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
          if (c >= 65536) {
            close(c);
            continue;
          }
          watch(ep, c, EPOLLIN, EPOLL_CTL_ADD);
        }
        continue;
      }
      if ((evs[i].events & EPOLLOUT) && !flush_out(ep, fd)) {
        drop(ep, fd);
        continue;
      }
      if (!(evs[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      ssize_t r = recv(fd, buf, sizeof buf, 0);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        drop(ep, fd);
        continue;
      }
      if (r < 0) continue;
      struct conn *c = &conns[fd];
      if (c->len + (size_t)r > c->cap) {
        c->cap = (c->len + (size_t)r) * 2;
        c->out = realloc(c->out, c->cap);
      }
      memcpy(c->out + c->len, buf, (size_t)r);
      c->len += (size_t)r;
      if (!flush_out(ep, fd)) drop(ep, fd);
    }
  }
}
