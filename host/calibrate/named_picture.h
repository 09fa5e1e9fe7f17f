// A picture of the command line with the name it is reported by.
#pragma once

#include "host/pictures/picture.h"

#include <string>

namespace prismend {

struct NamedPicture {
    std::string name;
    Picture picture;
};

} // namespace prismend
