#pragma once
// Names the cases of a table test after their `name` member, so a failure names its row.
#include <gtest/gtest.h>

#include <string>

namespace hh::testing {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const
    {
        return std::string(row.param.name);
    }
};

} // namespace hh::testing
