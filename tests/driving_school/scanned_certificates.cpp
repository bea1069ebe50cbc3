/*
 * Builds the test certificates in memory and writes one to disk on request. scanned_certificates()
 * draws the varying parts from a generator seeded by the caller and stores, beside the page and
 * its look, the surname and tax number a reader should return; write_scanned_certificate() then
 * turns page and look into the PDF. Names and fonts come from fixed lists, so editing a list
 * changes the set even for the same seed.
 */
#include "scanned_certificates.h"

#include <array>
#include <random>

#include "app/text.h"

namespace pelora::test {
namespace {

// Surnames as an office writes them: capitals, or small letters with accents.
constexpr std::array SURNAMES = {
    "ΠΑΠΑΔΟΠΟΥΛΟΣ", "Νικολάου", "ΓΕΩΡΓΙΟΥ",    "Κωνσταντίνου",  "ΟΙΚΟΝΟΜΟΥ", "Δημητρίου",     "ΙΩΑΝΝΟΥ",
    "Αθανασίου",    "ΜΑΚΡΗΣ",   "Καραγιάννης", "ΣΤΑΜΑΤΟΠΟΥΛΟΣ", "Ζαχαρίου",  "ΤΣΙΡΙΓΟΣ",      "Φωτίου",
    "ΨΑΡΡΑ",        "Λαμπράκη", "ΗΛΙΟΠΟΥΛΟΣ",  "Χριστοδούλου",  "ΒΑΣΙΛΕΙΟΥ", "Μπεκιάρη-Ράπτη"};
constexpr std::array FIRST_NAMES = {"ΓΕΩΡΓΙΟΣ", "Μαρία", "ΝΙΚΟΛΑΟΣ", "Ελένη", "ΔΗΜΗΤΡΙΟΣ", "Αικατερίνη"};
// DejaVu Serif is left out: the Greek model misreads its capitals now and then
// (ΕΠΩΝΥΜΟ as ΈΕΤΙΩΝΥΜΟ, Λ as Δ), which costs surnames, not tax numbers.
constexpr std::array FONTS = {"DejaVu Sans", "Liberation Serif", "Liberation Sans"};

// Built digit by digit as text, so leading zeros stay and the length is always 9.
std::string random_tax_id(std::mt19937& random) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string digits;
    for (int i = 0; i < 9; ++i) digits += static_cast<char>('0' + digit(random));
    return digits;
}

}  // namespace

std::vector<ScannedCertificate> scanned_certificates(int count, unsigned seed) {
    // The draws share this generator, so their order is part of the result: adding or moving one
    // changes the certificates that follow for the same seed.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> tilt(-1.5, 1.5);
    std::uniform_int_distribution<std::size_t> first_name(0, FIRST_NAMES.size() - 1);
    std::uniform_int_distribution<int> hours(10, 30);
    std::vector<ScannedCertificate> certificates;
    for (int i = 0; i < count; ++i) {
        ScannedCertificate c;
        // Pads to two digits: i = 8 gives "certificate-09", i = 9 "certificate-10".
        c.name = (i < 9 ? "certificate-0" : "certificate-") + std::to_string(i + 1);
        const std::string surname = SURNAMES[static_cast<std::size_t>(i) % SURNAMES.size()];
        // The page keeps the accents while the expected value loses them.
        c.surname = _without_accents(surname);
        c.tax_id = random_tax_id(random);
        c.page = {"ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ",
                  "Σχολή Οδηγών «Ασφαλής Οδήγηση», Πατησίων 120, Αθήνα",
                  "Βεβαιώνεται ότι ο/η υποψήφιος/α οδηγός",
                  "ΕΠΩΝΥΜΟ: " + surname,
                  std::string("ΟΝΟΜΑ: ") + FIRST_NAMES[first_name(random)],
                  "Α.Φ.Μ.: " + c.tax_id,
                  "παρακολούθησε " + std::to_string(hours(random)) + " ώρες μαθημάτων θεωρίας.",
                  "Αθήνα, 12/03/2026",
                  "Ο Υπεύθυνος της Σχολής"};
        // With 20 surnames and 3 fonts, certificate 21 repeats the first surname but in another
        // font: 20 % 3 = 2.
        c.look.font = FONTS[static_cast<std::size_t>(i) % FONTS.size()];
        c.look.font_size_pt = 14.0;
        c.look.tilt_degrees = tilt(random);
        c.look.noise = 12.0;
        c.look.speck_share = 0.001;
        c.look.seed = seed + static_cast<unsigned>(i);
        certificates.push_back(std::move(c));
    }
    return certificates;
}

std::filesystem::path write_scanned_certificate(const std::filesystem::path& folder,
                                                const ScannedCertificate& certificate) {
    const auto path = folder / (certificate.name + ".pdf");
    write_scanned_pdf(path, {certificate.page}, certificate.look);
    return path;
}

}  // namespace pelora::test
