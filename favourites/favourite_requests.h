#pragma once
// Adding and deleting a favourite: the requests whose answer decides what the user is told.
// Each request loads in a loader of its own, so a second request never supersedes the
// first and every request is answered on its own; the loader goes once it has answered.
// The grids ask for these through a hook the window wires here, so the grids never talk
// to the service themselves.
#include "platform/http_client.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace hh {

class AppSettings;
struct Session;

class FavouriteRequests : public QObject {
    Q_OBJECT
public:
    // The service's host and the account are read when a request is sent.
    FavouriteRequests(const AppSettings& settings, const Session& session, QObject* parent = nullptr);

    // accepted: the service's own page came back and says RESULT=OK; anything else
    // (a refusal, an error page, no connection) is not.
    using Answer = std::function<void(bool accepted)>;
    // Each returns at once; answer runs on this object's thread, guarded, when the page is in.
    void add(const QString& offer, Answer answer);
    void remove(const QString& favourite_id, Answer answer);
    int in_flight() const { return in_flight_; }

    // Whether an answer page says the service did what was asked.
    static bool accepted(bool from_server, const QString& page);

signals:
    // After the answer of one request has been handled.
    void answered(bool accepted);

private:
    void send(const QByteArray& url, Answer answer);

    const AppSettings& settings_;
    const Session& session_;
    HttpOptions options_;
    int in_flight_ = 0;
};

} // namespace hh
