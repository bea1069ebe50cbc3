// Scanned attendance certificates read end to end with the real engine: PDFs
// made here (image-only pages, noise, tilt, DejaVu and Liberation fonts),
// rendered by QtPdf and recognised by Tesseract.
#include "scanned_certificates.h"

#include <gtest/gtest.h>

#include <sstream>

#include "driving_school/pdf_identity.h"
#include "isolated_home.h"

namespace pelora {
namespace {

TEST(ScannedCertificates, SurnamesAndTaxNumbersComeBackExactAndNeverWrong) {
    test::TemporaryDirectory folder("scans");
    const auto certificates = test::scanned_certificates(20, 2026);
    int exact_tax_ids = 0;
    std::ostringstream table;
    for (const auto& certificate : certificates) {
        const auto identity =
            extract_candidate_identity(test::write_scanned_certificate(folder.path(), certificate));
        table << certificate.name << " (" << certificate.look.font << ", " << certificate.look.tilt_degrees
              << "°): " << certificate.surname << " " << certificate.tax_id << " -> \"" << identity.surname
              << "\" \"" << identity.tax_id << "\"\n";
        EXPECT_EQ(identity.source, "windows_ocr") << certificate.name;
        EXPECT_EQ(identity.surname, certificate.surname) << certificate.name;
        // A misreading may cost the tax number, never replace it by other digits.
        EXPECT_TRUE(identity.tax_id.empty() || identity.tax_id == certificate.tax_id) << certificate.name;
        exact_tax_ids += identity.tax_id == certificate.tax_id;
    }
    EXPECT_GE(exact_tax_ids, 19) << table.str();
}

}  // namespace
}  // namespace pelora
