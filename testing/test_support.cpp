/*
 * Test fixtures that change process-wide state and undo it. TempWorkDir saves the working
 * directory and TMPDIR before pointing both into a temporary folder, and its destructor puts them
 * back. ServiceProcess starts the binary named by HHBJ_SERVICE_BIN, reads the port it announces,
 * and stops it when destroyed.
 */
#include "test_support.h"

#include "settings/app_settings.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <stdexcept>

namespace hh::testing {

TempWorkDir::TempWorkDir()
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    old_cwd_ = QDir::currentPath();
    // An unset TMPDIR and a TMPDIR set to empty text are told apart, so the destructor can unset
    // it again instead of leaving it empty.
    had_tmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
    old_tmpdir_ = qgetenv("TMPDIR");
    QDir().mkpath(dir_.filePath("tmp"));
    qputenv("TMPDIR", dir_.filePath("tmp").toUtf8());
    QDir::setCurrent(dir_.path());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(old_cwd_);
    if (had_tmpdir_)
        qputenv("TMPDIR", old_tmpdir_);
    else
        qunsetenv("TMPDIR");
}

QString TempWorkDir::make_db(const QString& name) const
{
    const QString path = file(name);
    Database::create(path, database_password());
    return path;
}

QString database_password()
{
    return AppSettings().db_password();
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    return QTest::qWaitFor(condition, timeout_ms);
}

QString service_binary()
{
    const QByteArray bin = qgetenv("HHBJ_SERVICE_BIN");
    if (bin.isEmpty())
        throw std::runtime_error("HHBJ_SERVICE_BIN is not set");
    return QString::fromLocal8Bit(bin);
}

ServiceProcess::ServiceProcess(const QString& data_dir, const QStringList& store_options,
                               const QStringList& serve_options)
{
    if (data_dir.isEmpty()) {
        own_dir_ = std::make_unique<QTemporaryDir>();
        data_dir_ = own_dir_->path();
    } else {
        data_dir_ = data_dir;
    }
    // Store options that are given replace --data entirely; data_dir() still reports the folder,
    // but it is then not passed to the service.
    store_options_ = store_options.isEmpty() ? QStringList{"--data", data_dir_} : store_options;
    proc_.setProgram(service_binary());
    // Port 0 lets the system pick a free port, and the real one is read back from the output.
    proc_.setArguments(QStringList{"--listen", "127.0.0.1:0"} + store_options_ + serve_options);
    proc_.start();
    if (!proc_.waitForStarted(10000))
        throw std::runtime_error("hhbj-service did not start");
    // The service announces its bound address on its first line of standard output.
    static const QRegularExpression ready("listening on [0-9.]+:([0-9]+)");
    QDeadlineTimer deadline(30000);
    QByteArray out;
    // Output can arrive in pieces, so it is gathered and the whole is matched again after each
    // read. This goes on until the 30-second deadline passes or a wait for more output fails.
    while (!deadline.hasExpired()) {
        if (!proc_.waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += proc_.readAllStandardOutput();
        const auto m = ready.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            port_ = m.captured(1).toInt();
            return;
        }
    }
    proc_.kill();
    proc_.waitForFinished();
    throw std::runtime_error("hhbj-service did not announce its port: " + out.toStdString() +
                             proc_.readAllStandardError().toStdString());
}

ServiceProcess::~ServiceProcess()
{
    proc_.terminate();
    // Terminating first gives the service a chance to exit on its own; after 5 seconds it is
    // killed.
    if (!proc_.waitForFinished(5000)) {
        proc_.kill();
        proc_.waitForFinished();
    }
}

QString ServiceProcess::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

int ServiceProcess::command(const QStringList& args) const
{
    QProcess p;
    // The store options follow the caller's arguments, so the command reaches the same store as
    // the running service; a run past 30 seconds returns -1.
    p.start(service_binary(), QStringList(args) + store_options_);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitCode();
}

QString ServiceProcess::log()
{
    // Reading drains what the process buffered, so it is appended to log_ to keep the earlier
    // lines.
    log_ += QString::fromUtf8(proc_.readAllStandardError());
    return log_;
}

} // namespace hh::testing
