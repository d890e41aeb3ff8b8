/*
 * Puts the save-file and text-input dialogs behind one replaceable handler each, held in a
 * function-local static. While a slot is empty the Qt dialog runs; otherwise the handler answers
 * the request.
 */
#include "dialog_seam.h"

#include <QFileDialog>
#include <QInputDialog>

namespace hh {
namespace {

FileDialogSeam::Handler& file_handler()
{
    static FileDialogSeam::Handler h;
    return h;
}

TextInputSeam::Handler& text_handler()
{
    static TextInputSeam::Handler h;
    return h;
}

} // namespace

std::optional<QString> FileDialogSeam::save_file_name(QWidget* parent, const SaveFileRequest& request)
{
    if (file_handler())
        return file_handler()(request);
    const QString path = QFileDialog::getSaveFileName(parent, request.title, request.suggested_path, request.filter);
    // QFileDialog gives an empty path on cancel, which becomes nullopt.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void FileDialogSeam::set_handler(Handler handler)
{
    file_handler() = std::move(handler);
}

void FileDialogSeam::clear_handler()
{
    file_handler() = nullptr;
}

std::optional<QString> TextInputSeam::get_text(QWidget* parent, const TextInputRequest& request)
{
    if (text_handler())
        return text_handler()(request);
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, request.title, request.label, QLineEdit::Normal, request.text, &ok);
    // The ok flag tells a cancel apart from a confirmed empty text, which is returned as an empty
    // string.
    if (!ok)
        return std::nullopt;
    return text;
}

void TextInputSeam::set_handler(Handler handler)
{
    text_handler() = std::move(handler);
}

void TextInputSeam::clear_handler()
{
    text_handler() = nullptr;
}

} // namespace hh
