#pragma once
// Scanned attendance certificates for the OCR tests and the OCR benchmark:
// image-only A4 pages with the labels "ΕΠΩΝΥΜΟ:" and "Α.Φ.Μ.:", a surname and
// a random nine-digit tax number, drawn in DejaVu or Liberation fonts with
// grey-level noise, dust specks and a slight tilt.
#include <filesystem>
#include <string>
#include <vector>

#include "typed_documents.h"

namespace pelora::test {

struct ScannedCertificate {
    std::string name;     // "certificate-01"
    TypedPage page;       // the typed lines
    ScanLook look;        // font, tilt and noise of the scan
    std::string surname;  // what the rules should return: the surname without accents
    std::string tax_id;   // the nine digits printed after the tax label
};

// `count` certificates drawn from `seed`: the same seed always gives the same set.
std::vector<ScannedCertificate> scanned_certificates(int count, unsigned seed);

// Writes the certificate as an image-only PDF "<name>.pdf" in `folder`.
std::filesystem::path write_scanned_certificate(const std::filesystem::path& folder,
                                                const ScannedCertificate& certificate);

}  // namespace pelora::test
