// The font locator finds the document faces on this system, and only both together.
#include "platform/fonts/font_locator.h"

#include <gtest/gtest.h>

#include "isolated_home.h"

namespace pelora {
namespace {

// This relies on the fonts installed on the machine running the tests, so a missing Liberation
// Sans package fails it.
TEST(FontLocator, FindsLiberationSansRegularAndBold) {
    const auto files = locate_document_fonts();
    // This has to be an assertion that ends the test, because the lines below dereference the
    // optional.
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(files->regular));
    EXPECT_TRUE(std::filesystem::is_regular_file(files->bold));
    EXPECT_EQ(files->regular.filename(), "LiberationSans-Regular.ttf");
    EXPECT_EQ(files->bold.filename(), "LiberationSans-Bold.ttf");
}

TEST(FontLocator, AFolderGivesTheFacesOnlyWhenBothAreFiles) {
    struct Case {
        const char* what;
        bool regular_file;
        bool bold_file;
        bool bold_is_folder;
        bool found;
    };
    // The last row tells a file from a mere directory entry: arialbd.ttf exists there as a folder,
    // so a lookup that only asked whether the path exists would wrongly give both faces.
    const Case cases[] = {
        {"both present", true, true, false, true},
        {"regular missing", false, true, false, false},
        {"bold missing", true, false, false, false},
        {"bold is a folder", true, false, true, false},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh folder, otherwise the regular face written for the first row would
        // still be there in the row that expects it missing.
        test::TemporaryDirectory folder;
        if (c.regular_file) test::write_file(folder / "arial.ttf", "x");
        if (c.bold_file) test::write_file(folder / "arialbd.ttf", "x");
        if (c.bold_is_folder) std::filesystem::create_directory(folder / "arialbd.ttf");
        const auto files = document_fonts_in(folder.path(), "arial.ttf", "arialbd.ttf");
        EXPECT_EQ(files.has_value(), c.found) << c.what;
        if (files) {
            EXPECT_EQ(files->regular, folder / "arial.ttf");
            EXPECT_EQ(files->bold, folder / "arialbd.ttf");
        }
    }
}

}  // namespace
}  // namespace pelora
