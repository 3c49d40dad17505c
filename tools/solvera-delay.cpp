// A TCP proxy that holds every byte for half the round trip in each direction, so that a
// workstation on loopback waits for the server as one in another office does. Bytes keep their
// order, connections are served side by side, and what passes (TLS included) is not looked at.
//
//   solvera-delay LISTEN_PORT TARGET_PORT ROUND_TRIP_MS [PID_FILE]
//
// Both ends are on 127.0.0.1. Once listening it writes its pid to PID_FILE and its port to
// standard output (LISTEN_PORT 0: a port the system picks); SIGTERM ends it.

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;

// Bytes read from one side, to be written to the other once due; an empty chunk is the end.
struct Chunk
{
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
};

// One direction of a connection: read from `from`, held, written to `to`.
struct Direction
{
    int from = -1, to = -1;
    std::deque<Chunk> held;
    size_t heldBytes = 0;
    bool readEnded = false;  // `from` said no more
    bool writeEnded = false; // the end was passed on to `to`
};

struct Link
{
    int client = -1, server = -1;
    // The server is dialled a round trip after the client came, as TCP's handshake would cost.
    Clock::time_point dialAt;
    bool dialled = false;
    bool connecting = true;
    Direction up, down; // client to server, server to client
    bool broken = false;
};

// A side that does not read keeps its bytes here up to this much; then we stop reading the other.
constexpr size_t MaxHeld = 16u << 20;

void onSignal(int) { g_stop = 1; }

bool nonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void noDelay(int fd)
{
    // Small packets go at once: the delay is ours to add, not Nagle's.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Reads what `d.from` has, stamped with when it may go on.
void readSide(Direction &d, Clock::duration half, bool &broken)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = read(d.from, buf, sizeof buf);
        if (n > 0) {
            d.held.push_back({Clock::now() + half, std::string(buf, size_t(n))});
            d.heldBytes += size_t(n);
            if (d.heldBytes >= MaxHeld)
                return;
            continue;
        }
        if (n == 0) {
            d.readEnded = true;
            d.held.push_back({Clock::now() + half, {}});
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            broken = true;
        return;
    }
}

// Writes what is due; false when the other side cannot take more now.
void writeSide(Direction &d, Clock::time_point now, bool &broken)
{
    while (!d.held.empty() && d.held.front().due <= now) {
        Chunk &c = d.held.front();
        if (c.bytes.empty()) {
            shutdown(d.to, SHUT_WR);
            d.writeEnded = true;
            d.held.pop_front();
            continue;
        }
        const ssize_t n = write(d.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                broken = true;
            return;
        }
        c.sent += size_t(n);
        d.heldBytes -= size_t(n);
        if (c.sent == c.bytes.size())
            d.held.pop_front();
    }
}

// Starts connecting the link to the server.
bool dial(Link &l, int targetPort)
{
    l.dialled = true;
    l.server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in to = loopback(targetPort);
    if (l.server < 0 || !nonBlocking(l.server) ||
        (connect(l.server, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS))
        return false;
    l.up.from = l.down.to = l.client;
    l.up.to = l.down.from = l.server;
    return true;
}

bool writeWaits(const Direction &d, Clock::time_point now)
{
    return !d.held.empty() && d.held.front().due <= now && !d.held.front().bytes.empty();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 5 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: solvera-delay LISTEN_PORT TARGET_PORT ROUND_TRIP_MS [PID_FILE]\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]);
    const int targetPort = std::atoi(argv[2]);
    const double roundTrip = std::atof(argv[3]);
    if (listenPort < 0 || listenPort > 65535 || targetPort <= 0 || targetPort > 65535 || roundTrip < 0) {
        std::fprintf(stderr, "solvera-delay: bad port or delay\n");
        return 2;
    }
    const auto half = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(roundTrip / 2));

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in at = loopback(listenPort);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0 ||
        listen(listener, 128) != 0 || !nonBlocking(listener)) {
        std::fprintf(stderr, "solvera-delay: cannot listen on port %d: %s\n", listenPort, std::strerror(errno));
        return 1;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    std::printf("%d\n", int(ntohs(bound.sin_port)));
    std::fflush(stdout);
    if (argc == 5) {
        if (FILE *f = std::fopen(argv[4], "w")) {
            std::fprintf(f, "%ld\n", long(getpid()));
            std::fclose(f);
        }
    }

    std::vector<std::unique_ptr<Link>> links;
    std::vector<pollfd> fds;
    while (!g_stop) {
        const Clock::time_point now = Clock::now();
        // What each socket waits for, and the nearest time a held chunk falls due.
        fds.clear();
        fds.push_back({listener, POLLIN, 0});
        Clock::time_point next = Clock::time_point::max();
        for (const auto &l : links) {
            short c = 0, s = 0;
            if (!l->dialled) {
                if (l->dialAt < next)
                    next = l->dialAt;
            } else if (l->connecting) {
                s = POLLOUT;
            } else {
                if (!l->up.readEnded && l->up.heldBytes < MaxHeld)
                    c |= POLLIN;
                if (!l->down.readEnded && l->down.heldBytes < MaxHeld)
                    s |= POLLIN;
                if (writeWaits(l->up, now))
                    s |= POLLOUT;
                if (writeWaits(l->down, now))
                    c |= POLLOUT;
                for (const Direction *d : {&l->up, &l->down})
                    if (!d->held.empty() && d->held.front().due > now && d->held.front().due < next)
                        next = d->held.front().due;
            }
            // A socket asked for nothing is left out: its hang-up would wake the loop for ever.
            fds.push_back({c ? l->client : -1, c, 0});
            fds.push_back({s ? l->server : -1, s, 0});
        }
        timespec wait{};
        timespec *timeout = nullptr;
        if (next != Clock::time_point::max()) {
            // A link due to be dialled may already be late: a negative wait would fail the poll.
            const auto ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - now).count());
            wait.tv_sec = time_t(ns / 1000000000);
            wait.tv_nsec = long(ns % 1000000000);
            timeout = &wait;
        }
        if (ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("solvera-delay: poll");
            return 1;
        }

        for (size_t i = 0; i < links.size(); ++i) {
            Link &l = *links[i];
            const pollfd &pc = fds[1 + 2 * i];
            const pollfd &ps = fds[2 + 2 * i];
            if (!l.dialled) {
                if (Clock::now() >= l.dialAt && !dial(l, targetPort))
                    l.broken = true;
                continue;
            }
            if (l.connecting) {
                if (ps.revents == 0)
                    continue;
                int err = 0;
                socklen_t len = sizeof err;
                getsockopt(l.server, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    l.broken = true;
                    continue;
                }
                l.connecting = false;
                noDelay(l.server);
            }
            if (pc.revents & (POLLIN | POLLHUP | POLLERR))
                readSide(l.up, half, l.broken);
            if (ps.revents & (POLLIN | POLLHUP | POLLERR))
                readSide(l.down, half, l.broken);
        }
        const Clock::time_point after = Clock::now();
        for (auto &l : links) {
            if (!l->dialled || l->connecting || l->broken)
                continue;
            writeSide(l->up, after, l->broken);
            writeSide(l->down, after, l->broken);
        }
        // A link ends when both directions passed their end on, or one side broke.
        std::erase_if(links, [](const std::unique_ptr<Link> &l) {
            const bool done = l->broken || (l->up.writeEnded && l->down.writeEnded);
            if (done) {
                close(l->client);
                if (l->server >= 0)
                    close(l->server);
            }
            return done;
        });

        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int client = accept(listener, nullptr, nullptr);
                if (client < 0)
                    break;
                if (!nonBlocking(client)) {
                    close(client);
                    continue;
                }
                noDelay(client);
                auto l = std::make_unique<Link>();
                l->client = client;
                l->dialAt = Clock::now() + 2 * half;
                links.push_back(std::move(l));
            }
        }
    }
    for (auto &l : links) {
        close(l->client);
        if (l->server >= 0)
            close(l->server);
    }
    close(listener);
    if (argc == 5)
        unlink(argv[4]);
    return 0;
}
