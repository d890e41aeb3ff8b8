#pragma once
// The key of hhmd.dat worked out from its password before the file is opened. Deriving it
// (tens of thousands of hash rounds) is most of what opening the file costs, so it runs on
// a thread of its own while the caller builds its window. That thread only computes: the
// file's salt is read before it starts, and it never opens or touches the database.
#include <QByteArray>
#include <QString>

#include <future>

namespace hh {

class PreparedKey {
public:
    // Reads the salt at the head of the file at path and starts deriving the key from the
    // password. A file whose salt cannot be read gets no key; opening then keys with the
    // password as before and reports the file's fault.
    static PreparedKey start(const QString& path, const QString& password);
    PreparedKey(PreparedKey&&) noexcept = default;
    PreparedKey& operator=(PreparedKey&&) noexcept = default;
    // Waits for the derivation: it must not outlive what it was started for.
    ~PreparedKey() = default;

    // The keying statement with the derived key, waiting for it if need be; empty when
    // there is none or it was taken before.
    QByteArray take_statement();

private:
    PreparedKey() = default;
    std::future<QByteArray> statement_;
};

} // namespace hh
