#pragma once

#include "Kit/Core/Json.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace mirel::test {

// A reply's body as JSON. No reply, or a body that is not JSON, fails the test where it is
// checked and gives null.
inline kit::Json replyJson(const httplib::Result& r)
{
    EXPECT_TRUE(r);
    if (!r)
        return nullptr;
    auto parsed = kit::parseJson(r->body);
    EXPECT_TRUE(parsed) << r->body;
    return parsed ? *parsed : kit::Json();
}

} // namespace mirel::test
