#pragma once
// The text of the error of kind Error that `call` throws, or a marker when it
// throws none; other exceptions pass through and fail the test.
#include <string>

namespace pelora::test {

template <class Error, class Call>
std::string error_text(Call&& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "<no error>";
}

}  // namespace pelora::test
