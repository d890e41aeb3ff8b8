#pragma once
// Requests whose answer decides what the user is told: adding and deleting a favourite.
// Each request loads in a loader of its own, so a second request never supersedes the
// first and every request is answered on its own; the loader goes once it has answered.
#include "platform/http_client.h"

#include <QByteArray>
#include <QObject>
#include <functional>

namespace hh {

class FavouriteRequests : public QObject {
    Q_OBJECT
public:
    explicit FavouriteRequests(const HttpOptions& options, QObject* parent = nullptr);

    // accepted: the service's own page came back and says RESULT=OK; anything else
    // (a refusal, an error page, no connection) is not.
    using Answer = std::function<void(bool accepted)>;
    // Returns at once; answer runs on this object's thread, guarded, when the page is in.
    void send(const QByteArray& url, Answer answer);
    int in_flight() const { return in_flight_; }

    // Whether an answer page says the service did what was asked.
    static bool accepted(bool from_server, const QString& page);

signals:
    // After the answer of one request has been handled.
    void answered(bool accepted);

private:
    HttpOptions options_;
    int in_flight_ = 0;
};

} // namespace hh
