// Greek folder and file names through the one conversion helper: UTF-8 text,
// std::filesystem::path, QString and JSON, and the file that Qt and the standard
// library then name is the same file.
#include "gui/qt_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "app/path_text.h"
#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

const char* const GREEK_NAMES[] = {
    "Γιώργος Παπαδόπουλος",
    "Λήψεις/Βεβαιώσεις «Ω» ΐΰ",
    "σχολή_οδηγών_20250307_090503.pdf",
    "ΑΒΓ ΔΕΖ/ά έ ή ί ό ύ ώ ϊ ϋ",
};

TEST(QtPaths, GreekNamesRoundTripThroughPathQStringAndJson) {
    const fs::path home = test::isolated_home();
    for (const char* name : GREEK_NAMES) {
        SCOPED_TRACE(name);
        const std::string text = test::isolated_home().string() + "/" + name;
        const fs::path path = path_from_utf8(text);
        EXPECT_EQ(path_to_utf8(path), text);
        EXPECT_EQ(qstring_from_path(path), QString::fromUtf8(text.c_str()));
        EXPECT_EQ(path_from_qstring(QString::fromUtf8(text.c_str())), path);

        const nlohmann::ordered_json stored{{"folder", path_to_utf8(path)}};
        const auto read = nlohmann::ordered_json::parse(stored.dump());
        EXPECT_EQ(path_from_utf8(read["folder"].get<std::string>()), path);

        // The file made through the path is the one Qt finds through the QString.
        test::write_file(path / "δοκιμή.pdf", "%PDF-1.4\n");
        QFile file(qstring_from_path(path / "δοκιμή.pdf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4\n"));
        EXPECT_EQ(path_from_qstring(QFileInfo(file).absoluteFilePath()), fs::absolute(path / "δοκιμή.pdf"));
    }
    fs::remove_all(home / "Γιώργος Παπαδόπουλος");
}

}  // namespace
}  // namespace pelora
