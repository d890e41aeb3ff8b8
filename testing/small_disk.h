#pragma once
// A disk that can be filled for real: a tmpfs of a few megabytes of the test's own,
// mounted on a folder. Mounting needs rights a test may lack; a test can then run again
// in a user and mount namespace of its own, where it has them.
#include <QString>

#include <string>

namespace hh::testing {

class SmallDisk {
public:
    SmallDisk(const QString& folder, int megabytes);
    // Unmounts (lazily: a file still open on it does not keep it).
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& why() const { return why_; }
    // Writes a file until the disk has no room left; returns the bytes written.
    qint64 fill(const QString& name = QStringLiteral("filler")) const;
    // Removes what fill() wrote.
    bool unfill(const QString& name = QStringLiteral("filler")) const;

private:
    QString folder_;
    bool mounted_ = false;
    std::string why_;
};

// How the current test went when run again in a namespace of its own, or why it could
// not be.
struct Elsewhere {
    bool passed = false;
    bool skip = false;
    std::string message;   // that run's own report, or why it did not run
};

// Runs the current test alone again in a user and mount namespace of its own
// (`unshare -rm`), where it may mount the disk; skip when this process is that run
// already, or no such namespace can be had.
Elsewhere run_where_a_disk_can_be_mounted(const SmallDisk& disk);

} // namespace hh::testing

// In a test body: a disk that could not be mounted here sends the test to run where it
// can, and takes that run's outcome, or skips saying why.
#define HH_NEED_SMALL_DISK(disk)                                                          \
    if (!(disk).mounted()) {                                                               \
        const ::hh::testing::Elsewhere elsewhere = ::hh::testing::run_where_a_disk_can_be_mounted(disk); \
        if (elsewhere.skip)                                                                \
            GTEST_SKIP() << elsewhere.message;                                             \
        EXPECT_TRUE(elsewhere.passed) << elsewhere.message;                                \
        return;                                                                            \
    }

namespace hh::testing {

} // namespace hh::testing
