// A private Xvfb for the tests that need a display: started on a free display
// number, stopped at the end (and with the test process, should that die).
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

    PrivateXvfb() {
        // Display numbers are shared by everything on the machine: a high one
        // chosen at random, and ours only while its lock file names our server.
        std::srand(static_cast<unsigned>(getpid()) * 2654435761u);
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (start(3000 + std::rand() % 50000) && answers() && ours())
                return;
            stop();
        }
        std::fprintf(stderr, "Xvfb did not start\n");
        display.clear();
    }
    ~PrivateXvfb() { stop(); }

    bool start(int number) {
        display = ":";
        display += std::to_string(number);
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-noreset", "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        return server > 0;
    }

    bool ours() const {
        std::string path = "/tmp/.X";
        path += display.substr(1);
        path += "-lock";
        std::FILE* lock = std::fopen(path.c_str(), "r");
        if (!lock)
            return false;
        long pid = 0;
        const bool read = std::fscanf(lock, "%ld", &pid) == 1;
        std::fclose(lock);
        return read && pid == server;
    }

    bool answers() const {
        std::string command = "xdpyinfo -display ";
        command += display;
        command += " >/dev/null 2>&1";
        for (int i = 0; i < 40; ++i) {
            if (std::system(command.c_str()) == 0)
                return true;
            usleep(50000);
        }
        return false;
    }

    void stop() {
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        server = 0;
    }

    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;
};
