#pragma once
// A write transaction taken at its start (BEGIN IMMEDIATE): a second program on the same
// file waits for the engine's lock, within the connection's busy time-out, instead of
// failing halfway through. Inside a transaction the connection already has open, it joins
// that one. Rolled back unless committed, also when the scope ends by an exception.
namespace hh {

class Database;

class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();
    // Undoes what the scope wrote now, before the caller reads the tables again. Inside a
    // transaction the scope joined, the owner decides.
    void rollback();

private:
    Database& db_;
    bool own_;
};

} // namespace hh
