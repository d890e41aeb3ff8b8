#pragma once
// The one seam for modal message boxes, so tests answer them without blocking.
#include <QString>
#include <functional>

class QWidget;

namespace hh {

enum class MessageKind { Information, Question, Error };

struct MessageRequest {
    MessageKind kind;
    QString title;
    QString text;
};

class MessageSeam {
public:
    // Information box with OK.
    static void information(QWidget* parent, const QString& title, const QString& text);
    // Question box with OK and Cancel; true for OK.
    static bool question(QWidget* parent, const QString& title, const QString& text);
    // The toolkit's standard error box.
    static void error(QWidget* parent, const QString& text);

    // Tests install a handler that records the request and answers it (true = OK).
    using Handler = std::function<bool(const MessageRequest&)>;
    static void set_handler(Handler handler);
    static void clear_handler();
};

} // namespace hh
