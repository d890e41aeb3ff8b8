#pragma once
// The seams for the modal dialogs that ask the user for something (a file to write, a
// line of text), so tests answer them without blocking, as MessageSeam does for
// message boxes.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace hh {

struct SaveFileRequest {
    QString title;
    QString suggested_path;
    QString filter;      // e.g. "CSV 文件 (*.csv)"
};

class FileDialogSeam {
public:
    // The path the user chose to write; nullopt when the dialog was cancelled.
    static std::optional<QString> save_file_name(QWidget* parent, const SaveFileRequest& request);

    // Tests install a handler that records the request and answers it.
    using Handler = std::function<std::optional<QString>(const SaveFileRequest&)>;
    static void set_handler(Handler handler);
    static void clear_handler();
};

struct TextInputRequest {
    QString title;
    QString label;
    QString text;        // what the box holds when it opens
};

class TextInputSeam {
public:
    // The text the user confirmed; nullopt when the dialog was cancelled.
    static std::optional<QString> get_text(QWidget* parent, const TextInputRequest& request);

    using Handler = std::function<std::optional<QString>(const TextInputRequest&)>;
    static void set_handler(Handler handler);
    static void clear_handler();
};

} // namespace hh
