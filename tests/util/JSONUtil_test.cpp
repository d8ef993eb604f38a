#include <gtest/gtest.h>

#include "util/JSONUtil.h"

using Veltrano::JSONUtil;

TEST(JSONUtil, FindReadsTopLevelMembersAndGivesEmptyOtherwise) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* asText;
    } cases[] = {
        {R"({"code": 4011000, "msg": "denied"})", "code", true, "4011000"},
        {R"({"code": 4011000, "msg": "denied"})", "msg", true, "denied"},
        {R"({"code": "4011000"})", "code", true, "4011000"},
        {R"({"code": 1})", "missing", false, ""},
        {R"({"code": null})", "code", false, ""},
        {R"({"detail": {"MD5": "abc"}})", "MD5", false, ""},
        {R"([{"code": 1}])", "code", false, ""},
        {R"("code")", "code", false, ""},
        {"42", "code", false, ""},
        {"", "code", false, ""},
        {R"({"code": 1, "msg": )", "code", false, ""},
        {"not json at all", "code", false, ""},
    };
    for (const auto& c : cases) {
        const Poco::Dynamic::Var value = JSONUtil::find(c.text, c.key);
        EXPECT_EQ(!value.isEmpty(), c.found) << c.text << " / " << c.key;
        if (c.found) {
            EXPECT_EQ(value.toString(), c.asText) << c.text;
        }
    }
}

TEST(JSONUtil, FoundNumbersConvertAsTheirCallersExpect) {
    EXPECT_EQ(JSONUtil::find(R"({"code": 400111001})", "code").convert<int>(), 400111001);
    EXPECT_EQ(JSONUtil::find(R"({"code": "400111001"})", "code").convert<int>(), 400111001);
    EXPECT_EQ(JSONUtil::find(R"({"expires_in": 7200})", "expires_in").convert<std::string>(), "7200");
}

TEST(JSONUtil, NestedMembersAreReadThroughTheFoundValuesText) {
    const std::string reply = R"({"code": 0, "detail": {"upgradeURL": "https://h/x.deb", "MD5": "0a1b"}})";
    const Poco::Dynamic::Var detail = JSONUtil::find(reply, "detail");
    ASSERT_FALSE(detail.isEmpty());
    EXPECT_EQ(JSONUtil::find(detail.toString(), "upgradeURL").toString(), "https://h/x.deb");
    EXPECT_EQ(JSONUtil::find(detail.toString(), "MD5").toString(), "0a1b");
}

TEST(JSONUtil, DecodeArrayCollectsObjectsUntilTheFirstOtherElement) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {R"([{"name": "a", "n": 1}, {"name": "b"}])", {"a", "b"}},
        {R"([{"name": "a"}, 5, {"name": "c"}])", {"a"}},
        {R"(["{\"name\": \"a\"}", "{\"name\": \"b\"}"])", {"a", "b"}},
        {R"([{"name": "a"}, null, {"name": "c"}])", {"a"}},
        {R"([{"name": "a"}, "not json", {"name": "c"}])", {"a"}},
        {R"([{"name": "a"}, [{"name": "b"}]])", {"a"}},
        {R"([])", {}},
        {R"({"name": "a"})", {}},
        {R"("[{\"name\": \"a\"}]")", {}},
        {R"([{"name": "a"}, )", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto objects = JSONUtil::decodeArray(c.text);
        std::vector<std::string> names;
        for (const auto& object : objects) {
            names.push_back(object->getValue<std::string>("name"));
        }
        EXPECT_EQ(names, c.names) << c.text;
    }
    const auto objects = JSONUtil::decodeArray(R"([{"name": "a", "n": 1}])");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->getValue<int>("n"), 1);
}
