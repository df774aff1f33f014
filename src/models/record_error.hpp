#pragma once
// A JSON object that cannot become a record (its required id is missing).

#include <stdexcept>
#include <string>

namespace zbl {

class RecordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace zbl
