// A private Xvfb for the tests that need a display: on a display number it
// chooses itself, stopped at the end (and with the test process, should that die).
// It does not reset when its last client leaves, as a session's server has
// clients all along: a server resetting turns away whoever connects meanwhile,
// and the tests start and end clients one after another.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct PrivateXvfb {
    pid_t server = 0;
    std::string display;  // ":N", empty when Xvfb could not start

    // Display numbers are shared by everything on the machine, so the server
    // picks a free one itself and names it once it accepts connections.
    PrivateXvfb() {
        int number[2];
        if (pipe(number) != 0)
            return;
        const std::string fd = std::to_string(number[1]);
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(number[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(number[1]);
        const std::string text = server > 0 ? announcedNumber(number[0]) : "";
        close(number[0]);
        if (!text.empty()) {
            display = ":" + text;
            if (answers())
                return;
        }
        stop();
        display.clear();
        std::fprintf(stderr, "Xvfb did not start\n");
    }
    ~PrivateXvfb() { stop(); }

    // The server writes its number and then, in a write of its own, a
    // newline, and ends itself should the pipe be closed in between: the
    // number is free again then, and the next server to start takes it, so
    // this one's clients would meet another's windows. Hence the number is
    // read up to the newline; empty when the server ended without one.
    static std::string announcedNumber(int from) {
        std::string text;
        char c = 0;
        while (text.size() < 16 && read(from, &c, 1) == 1 && c != '\n')
            text += c;
        return c == '\n' ? text : "";
    }

    // Under load a client can be refused for a moment after the server has
    // named its display, so it is asked until it answers (for up to 60 s,
    // which only guards against a server that never will).
    bool answers() const {
        const std::string command = "xdpyinfo -display " + display + " >/dev/null 2>&1";
        for (int i = 0; i < 1200; ++i) {
            if (std::system(command.c_str()) == 0)
                return true;
            usleep(50000);
        }
        return false;
    }

    // A server that has not ended 10 s after being asked to is killed, so
    // that a server stuck on its way out cannot hold the test to its timeout.
    void stop() {
        if (server > 0) {
            kill(server, SIGTERM);
            bool ended = false;
            for (int i = 0; i < 200 && !ended; ++i) {
                ended = waitpid(server, nullptr, WNOHANG) == server;
                if (!ended)
                    usleep(50 * 1000);
            }
            if (!ended) {
                kill(server, SIGKILL);
                waitpid(server, nullptr, 0);
            }
        }
        server = 0;
    }

    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
};
