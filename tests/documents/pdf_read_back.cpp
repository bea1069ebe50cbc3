/*
 * Opens a finished PDF with QtPdf and hands its page texts, metadata and text positions to tests
 * as plain values. Both readers build their own document object per call, so the results do not
 * depend on the file staying open. A file that fails to load ends in an exception before anything
 * else is asked of it. The ordered search takes any text, which lets callers flatten line breaks
 * first.
 */
#include "pdf_read_back.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <stdexcept>

namespace pelora::test {

namespace {

void load(QPdfDocument& document, const std::filesystem::path& file) {
    if (document.load(QString::fromStdString(file.string())) != QPdfDocument::Error::None)
        throw std::runtime_error("QtPdf cannot open " + file.string());
}

std::string page_text(QPdfDocument& document, int page) {
    QString text = document.getAllText(page).text();
    // Line ends are unified so that tests can search across lines with "\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toStdString();
}

}  // namespace

std::string PdfReadBack::text() const {
    std::string all;
    for (const auto& page : pages) all += page + "\n";
    return all;
}

int PdfReadBack::page_of(const std::string& needle) const {
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(needle) != std::string::npos) return static_cast<int>(i);
    return -1;
}

PdfReadBack read_pdf(const std::filesystem::path& file) {
    QPdfDocument document;
    load(document, file);
    PdfReadBack result;
    for (int page = 0; page < document.pageCount(); ++page) result.pages.push_back(page_text(document, page));
    result.title = document.metaData(QPdfDocument::MetaDataField::Title).toString().toStdString();
    result.author = document.metaData(QPdfDocument::MetaDataField::Author).toString().toStdString();
    result.creator = document.metaData(QPdfDocument::MetaDataField::Creator).toString().toStdString();
    return result;
}

QRectF text_box(const std::filesystem::path& file, int page, const std::string& needle) {
    QPdfDocument document;
    load(document, file);
    // Uses the raw page text: the index goes back to QtPdf, and replacing line ends as in
    // page_text would shift it.
    const QString text = document.getAllText(page).text();
    const qsizetype at = text.indexOf(QString::fromStdString(needle));
    // A null rectangle tells the caller that the text is not on the page.
    if (at < 0) return {};
    return document
        .getSelectionAtIndex(page, static_cast<int>(at),
                             static_cast<int>(QString::fromStdString(needle).size()))
        .boundingRectangle();
}

::testing::AssertionResult appear_in_order(const std::string& text, const std::vector<std::string>& needles) {
    std::size_t from = 0;
    for (const auto& needle : needles) {
        const std::size_t at = text.find(needle, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << needle << "\" missing after offset " << from << " in:\n"
                   << text;
        // Moves past the match, so a label listed twice must also occur twice.
        from = at + needle.size();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace pelora::test
