// Names of generated documents.
#include <gtest/gtest.h>

#include "app/text.h"
#include "documents/generated_documents.h"

namespace pelora {
namespace {

using namespace std::chrono;
using nlohmann::ordered_json;

// Month, day, hour, minute and second are all below ten, so the expected stamp 20250307_090503
// also checks the zero padding.
const local_seconds MARCH_7_2025_090503 = local_days{year{2025} / 3 / 7} + hours{9} + minutes{5} + seconds{3};

// Repeats a whole string because Ω takes two bytes in UTF-8 and std::string's fill constructor
// repeats a single char. A hundred of them are 200 bytes but 100 characters, so the length case
// can tell a limit in characters from one in bytes.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(GeneratedDocumentPath, NamesTheFileAfterOwnerKindAndTime) {
    struct Case {
        const char* what;
        ordered_json owner;
        std::string kind;
        std::string file_name;
    };
    const std::string stamp = "_20250307_090503.pdf";
    // Runs of blanks, control and reserved characters turn into one underscore. ΕΓΓΡΑΦΟ replaces
    // blank or missing names, but not names of dots and underscores, which clean down to nothing.
    // The limit of 80 applies after joining: 79 Ω, an underscore and Ψ are 81 characters, the cut
    // drops Ψ, and the kept underscore meets the separator as a double one. The literal is split
    // before "d" because a hexadecimal escape would swallow that letter.
    const std::vector<Case> cases = {
        {"greek names kept",
         {{"first_name", "Γιώργος"}, {"last_name", "Παπαδόπουλος"}},
         DECLARATION_DOCUMENT_KIND,
         "Παπαδόπουλος_Γιώργος_YPEYTHYNI_DILOSI" + stamp},
        {"outer blanks trimmed",
         {{"first_name", "  Γιώργος "}, {"last_name", "\tΠαπαδόπουλος\n"}},
         AUTHORIZATION_DOCUMENT_KIND,
         "Παπαδόπουλος_Γιώργος_EXOUSIODOTISI" + stamp},
        {"slash and double blank",
         {{"first_name", "Γ  Δ"}, {"last_name", "Α/Β"}},
         DECLARATION_DOCUMENT_KIND,
         "Α_Β_Γ_Δ_YPEYTHYNI_DILOSI" + stamp},
        {"reserved characters in runs",
         {{"last_name",
           "a<>:\"b\\|?*c\x01\x1f"
           "d"}},
         DECLARATION_DOCUMENT_KIND,
         "a_b_c_d_YPEYTHYNI_DILOSI" + stamp},
        {"only the first name",
         {{"first_name", "Γιώργος"}, {"last_name", " "}},
         DECLARATION_DOCUMENT_KIND,
         "Γιώργος_YPEYTHYNI_DILOSI" + stamp},
        {"both names blank",
         {{"first_name", " "}, {"last_name", ""}},
         DECLARATION_DOCUMENT_KIND,
         "ΕΓΓΡΑΦΟ_YPEYTHYNI_DILOSI" + stamp},
        {"names missing", ordered_json::object(), AUTHORIZATION_DOCUMENT_KIND,
         "ΕΓΓΡΑΦΟ_EXOUSIODOTISI" + stamp},
        {"only dots and underscores",
         {{"first_name", "._"}, {"last_name", ".."}},
         AUTHORIZATION_DOCUMENT_KIND,
         "_EXOUSIODOTISI" + stamp},
        {"outer dots removed",
         {{"last_name", "..Α.Β_"}},
         DECLARATION_DOCUMENT_KIND,
         "Α.Β_YPEYTHYNI_DILOSI" + stamp},
        {"cut to 80 characters",
         {{"last_name", repeated("Ω", 100)}},
         DECLARATION_DOCUMENT_KIND,
         repeated("Ω", 80) + "_YPEYTHYNI_DILOSI" + stamp},
        {"a cut may end in an underscore",
         {{"last_name", repeated("Ω", 79)}, {"first_name", "Ψ"}},
         DECLARATION_DOCUMENT_KIND,
         repeated("Ω", 79) + "__YPEYTHYNI_DILOSI" + stamp},
        {"kind cleaned", {{"last_name", "Α"}}, "__Άλλο είδος/2-β__", "Α_2-" + stamp},
        {"kind with blanks", {{"last_name", "Α"}}, " YPEYTHYNI δήλωση!", "Α_YPEYTHYNI" + stamp},
    };
    for (const auto& c : cases) {
        const auto path = generated_document_path("/base", c.owner, c.kind, MARCH_7_2025_090503);
        EXPECT_EQ(path.parent_path(), std::filesystem::path("/base") / "GeneratedDocuments") << c.what;
        EXPECT_EQ(path.filename().string(), c.file_name) << c.what;
    }
}

TEST(GeneratedDocumentPath, DefaultsToTheCurrentLocalTime) {
    const ordered_json owner = {{"first_name", "Γ"}, {"last_name", "Π"}};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    const std::string name =
        generated_document_path("/base", owner, DECLARATION_DOCUMENT_KIND).filename().string();
    // rfind with position 0 can match at the start alone, so this is a prefix test. The time of
    // day is left out because it moves on between the two clock readings.
    EXPECT_EQ(name.rfind(std::string("Π_Γ_YPEYTHYNI_DILOSI_") + day + "_", 0), 0u) << name;
    // Π and Γ are two bytes each in the literal, so its byte size less 2 is its length in
    // characters. Its digits count for their width, not their value.
    EXPECT_EQ(code_point_length(name), std::string("Π_Γ_YPEYTHYNI_DILOSI_20250307_090503.pdf").size() - 2);
}

}  // namespace
}  // namespace pelora
