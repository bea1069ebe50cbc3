/*
 * Checks which inputs validate_pdf refuses, with which message, and which path it returns for a
 * good one. The refusals go through failure_of, which turns the outcome into text: the message of
 * the AutomationError, or "<no error>" when nothing was thrown. The fixture gives each test a
 * temporary folder of its own, and make writes a file there and returns its path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <string>

#include "app/errors.h"
#include "app/limits.h"
#include "app/pdf_validation.h"
#include "error_text.h"
#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

const std::string kChoose = "Επιλέξτε πρώτα ένα αρχείο PDF.";
const std::string kMissing = "Το επιλεγμένο αρχείο δεν υπάρχει.";
const std::string kExtension = "Το αρχείο πρέπει να έχει κατάληξη .pdf.";
const std::string kTooLarge = "Το PDF είναι μεγαλύτερο από το επιτρεπόμενο όριο των 5 MB.";
const std::string kNotPdf = "Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF.";
const std::string kUnreadable = "Το PDF δεν μπορεί να διαβαστεί.";

std::string failure_of(const std::string& text) {
    return test::error_text<AutomationError>([&] { validate_pdf(text); });
}

class ValidatePdfTest : public ::testing::Test {
protected:
    test::TemporaryDirectory folder{"pdfs"};
    fs::path make(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        test::write_file(path, bytes);
        return path;
    }
};

TEST_F(ValidatePdfTest, MessagesInTheirOrder) {
    const std::string pdf = "%PDF-1.7\n%%EOF\n";
    const auto good = make("good.pdf", pdf).string();
    const auto capital = make("CAPITAL.PDF", pdf).string();
    const auto text_named = make("valid.txt", pdf).string();
    // The header must include the dash: "%PDF1.7" has the first four characters right and is still
    // refused.
    const auto no_dash = make("nodash.pdf", "%PDF1.7 not a header").string();
    const auto short_file = make("short.pdf", "%PD").string();
    const auto empty_file = make("empty.pdf", "").string();
    const auto text_not_pdf = make("fake.txt", "hello").string();  // extension checked before content

    // The rows fix the order of the checks. Blank input asks for a choice, but a pair of quotes is
    // not blank: it is stripped to nothing and then reported as missing. An existing folder counts
    // as missing too, since it is not a file. A file that fails on both extension and content gets
    // the extension message.
    const std::pair<std::string, std::string> cases[] = {
        {"", kChoose},
        {"   \t\n", kChoose},
        {"\"\"", kMissing},
        {"\"  \"", kMissing},
        {folder.path().string(), kMissing},
        {(folder / "absent.pdf").string(), kMissing},
        {good, "<no error>"},
        {"  \"" + good + "\"  ", "<no error>"},
        {capital, "<no error>"},
        {text_named, kExtension},
        {text_not_pdf, kExtension},
        {no_dash, kNotPdf},
        {short_file, kNotPdf},
        {empty_file, kNotPdf},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(failure_of(input), expected) << input;
}

TEST_F(ValidatePdfTest, SizeLimitIsFiveMillionBytes) {
    std::string body = "%PDF-";
    // The size includes the five header characters, so the file is exactly at the limit and
    // passes. One more byte, added below, is refused.
    body.resize(MAX_PDF_BYTES, 'x');
    EXPECT_EQ(failure_of(make("exact.pdf", body).string()), "<no error>");
    body.push_back('x');
    EXPECT_EQ(failure_of(make("over.pdf", body).string()), kTooLarge);
}

TEST_F(ValidatePdfTest, UnreadableFileGivesReadMessage) {
    // Permission bits do not stop root from reading, so the expected failure could not occur.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const auto path = make("locked.pdf", "%PDF-1.4");
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(failure_of(path.string()), kUnreadable);
}

TEST_F(ValidatePdfTest, ReturnsTheResolvedAbsolutePath) {
    const auto real = make("real.pdf", "%PDF-1.4");
    fs::create_directories(folder / "sub");
    fs::create_symlink(real, folder / "link.pdf");
    // The input goes through "sub/.." and a symbolic link, and the result names the link's target,
    // real.pdf, not link.pdf.
    EXPECT_EQ(validate_pdf((folder / "sub" / ".." / "link.pdf").string()), fs::canonical(real));

    const auto home = test::isolated_home();
    test::write_file(home / "in-home.pdf", "%PDF-1.4");
    EXPECT_EQ(validate_pdf("~/in-home.pdf"), fs::canonical(home / "in-home.pdf"));
    // The isolated home is not part of this fixture's temporary folder, so the file is removed by
    // hand.
    fs::remove(home / "in-home.pdf");
}

}  // namespace
}  // namespace pelora
