#pragma once
// Shared test fixtures: a temporary working folder, the bundled service on an
// ephemeral loopback port, and waiting on a condition with a deadline.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace hh::testing {

// Creates a temporary folder, makes it the working directory and points TMPDIR into
// it (so the picture cache is private to the test); both are restored at the end.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Creates a fresh hhmd.dat here with the settings' default password.
    QString make_db(const QString& name = "hhmd.dat") const;

private:
    QTemporaryDir dir_;
    QString old_cwd_;
    QByteArray old_tmpdir_;
    bool had_tmpdir_ = false;
};

// The bundled comparison service, started as its own process on 127.0.0.1:0.
class ServiceProcess {
public:
    // data_dir empty: a private temporary folder. store_options, when given, name the
    // store instead of --data (e.g. {"--db", CONNINFO}). serve_options go to the serving
    // process only (e.g. {"--tls-cert", FILE, "--tls-key", FILE}).
    explicit ServiceProcess(const QString& data_dir = {}, const QStringList& store_options = {},
                            const QStringList& serve_options = {});
    ~ServiceProcess();
    QString host() const;            // "127.0.0.1:PORT"
    int port() const { return port_; }
    QString data_dir() const { return data_dir_; }
    // Runs "hhbj-service <args...> --data DIR" (or the store options) to its end;
    // returns the exit code.
    int command(const QStringList& args) const;
    // Everything the service wrote to standard error so far (one line per request).
    QString log();

private:
    std::unique_ptr<QTemporaryDir> own_dir_;
    QString data_dir_;
    QStringList store_options_;
    QProcess proc_;
    QString log_;
    int port_ = 0;
};

QString service_binary();

// The password of hhmd.dat: the settings' default, for tests below the settings.
QString database_password();

// Runs the event loop until the condition holds or the time is up; false when it is up.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000);

} // namespace hh::testing
