/*
 * Gives full-disk tests a small tmpfs on a folder that can be filled until nothing more fits. A
 * SmallDisk mounts in its constructor and detaches in its destructor; fill() and unfill() add and
 * remove a filler file in it. Where the mount is refused, run_where_a_disk_can_be_mounted runs the
 * current test again in a user and mount namespace of its own and reports it as skipped, passed or
 * failed, with its output.
 */
#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace hh::testing {

namespace {

// Set in the run started by run_in_own_mount_namespace, so that it does not start another.
constexpr char kOwnNamespace[] = "HHBJ_TEST_IN_OWN_MOUNT_NAMESPACE";

} // namespace

SmallDisk::SmallDisk(const QString& folder, int megabytes) : folder_(folder)
{
    // Size in mebibytes, so 4 gives "size=4m"; mode 0700 limits the mount's root folder to its
    // owner.
    const QByteArray options = "size=" + QByteArray::number(megabytes) + "m,mode=0700";
    mounted_ = QDir().mkpath(folder) &&
               ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    // why_ keeps the reason for the skip message.
    if (!mounted_)
        why_ = std::strerror(errno);
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, so files still open in the folder do not make the unmount fail.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

qint64 SmallDisk::fill(const QString& name) const
{
    QFile filler(folder_ + u'/' + name);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return 0;
    qint64 written = 0;
    // Smaller and smaller blocks, so that not even a page of the database fits afterwards.
    for (qint64 block = 1 << 20; block >= 512; block /= 4) {
        const QByteArray bytes(block, 'f');
        // The flush pushes each block to the file system so the failure shows at the block that
        // does not fit; only blocks written whole are counted.
        while (filler.write(bytes) == bytes.size() && filler.flush())
            written += block;
        // Reopened in append mode before the next, smaller size, so writing continues at the
        // file's end.
        filler.close();
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            break;
    }
    return written;
}

bool SmallDisk::unfill(const QString& name) const
{
    return QFile::remove(folder_ + u'/' + name);
}

Elsewhere run_where_a_disk_can_be_mounted(const SmallDisk& disk)
{
    Elsewhere outcome;
    auto skip = [&](const std::string& reason) {
        outcome.skip = true;
        outcome.message = "cannot mount a small tmpfs here (" + disk.why() + "), nor in a namespace of its own (" +
                          reason + "); run as root, or where unprivileged user namespaces are allowed, to test a "
                          "full disk";
        return outcome;
    };
    // The rerun has this variable set, so it skips instead of starting yet another run.
    if (qEnvironmentVariableIsSet(kOwnNamespace))
        return skip("this is that run");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return skip("no test is running");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kOwnNamespace, "1");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The rerun is this same test program, limited to the current test by a gtest filter.
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    // unshare maps the current user to root in a new user namespace with its own mount namespace,
    // where the rerun's mount can succeed without real privileges.
    run.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--mount", "--",
                                         QFile::symLinkTarget("/proc/self/exe"), filter});
    if (!run.waitForStarted(10000))
        return skip("unshare cannot be started: " + run.errorString().toStdString());
    // On time-out the rerun is killed and reported as neither passed nor skipped, with whatever it
    // printed.
    if (!run.waitForFinished(200000)) {
        run.kill();
        run.waitForFinished(10000);
        outcome.message = run.readAll().toStdString() + "\n(the run in its own namespace did not end in 200 s)";
        return outcome;
    }
    const std::string output = run.readAll().toStdString();
    // unshare itself refused: no such namespace here.
    if (run.exitCode() != 0 && output.rfind("unshare:", 0) == 0)
        return skip(output);
    outcome.message = output;
    outcome.skip = output.find("[  SKIPPED ]") != std::string::npos;
    // A pass needs a normal exit with code 0 and gtest's line for exactly one passed test.
    outcome.passed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                     output.find("[  PASSED  ] 1 test") != std::string::npos;
    return outcome;
}

} // namespace hh::testing
