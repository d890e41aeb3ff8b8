#pragma once
// The bundled service started as a process of its own for a bench program.
#include <httplib.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace hh::bench {

// Closes the descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// hhbj-service on 127.0.0.1 with a port of its own choosing, on a fresh data folder
// or on the store that store_options name (e.g. {"--db", CONNINFO}); its request log
// goes nowhere, so writing it never blocks the service.
class ServiceProcess {
public:
    explicit ServiceProcess(const std::string& binary, std::vector<std::string> store_options = {})
    {
        char pattern[] = "/tmp/bench_service.XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        dir_ = pattern;

        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("cannot make a pipe");
        Fd read_end(out[0]), write_end(out[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, read_end.get());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (store_options.empty())
            store_options = {"--data", dir_ + "/data"};
        std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0"};
        args.insert(args.end(), store_options.begin(), store_options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw std::runtime_error("cannot start " + binary);
        ::close(write_end.release());

        // The announcement: "hhbj-service listening on 127.0.0.1:PORT".
        std::string text;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("hhbj-service ended before it listened");
            text.append(buffer, size_t(n));
            const auto at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                port_ = std::atoi(text.c_str() + at + std::strlen("listening on 127.0.0.1:"));
                break;
            }
        }
    }

    ~ServiceProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    int port() const { return port_; }

    // The service's resident memory now (VmRSS), in MB.
    double resident_mb() const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
        if (!f)
            return 0;
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
        return double(kb) / 1024.0;
    }

    // User and system processor time the service has used so far, in seconds.
    double cpu_seconds() const
    {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
        if (!f)
            return 0;
        char text[1024] = "";
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = 0;
        // Fields 14 and 15 (utime, stime) follow the command name in parentheses.
        const char* p = std::strrchr(text, ')');
        unsigned long utime = 0, stime = 0;
        if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
            return 0;
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// hhbj-service as built beside the running bench; empty when that cannot be told.
inline std::string service_beside_this_program()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = 0;
    return (std::filesystem::path(self).parent_path() / "hhbj-service").string();
}

// A loopback client that keeps its connection, as a browser-like client of the service does.
inline std::unique_ptr<httplib::Client> keep_alive_client(int port)
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_keep_alive(true);
    c->set_connection_timeout(10, 0);
    c->set_read_timeout(10, 0);
    c->set_write_timeout(10, 0);
    return c;
}

} // namespace hh::bench
