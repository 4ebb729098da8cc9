// The scene writer: the text it writes for a loaded scene (the keys the
// document gave, in its order, with the values the scene holds), for a
// scene changed after loading, and for names that JSON escapes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "QOBSceneFile.h"
#include "QOBSceneWriter.h"

namespace {
using namespace std::string_literals;

/// What the writer writes for `iFile`; writing must leave the references
/// and lists of the scene as they were.
std::string Written(const QOBSceneFile& iFile) {
  const QOBMemSnapshot before = iFile.scene->Snapshot();
  std::ostringstream out;
  QOBWriteSceneFile(iFile, out);
  EXPECT_TRUE(iFile.scene->BalanceSince(before).balanced);
  return out.str();
}

struct WrittenCase {
  const char* label;
  std::string scene;
  /// What the writer writes for it.
  std::string written;
};

void PrintTo(const WrittenCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class WrittenSceneTest : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenSceneTest, IsWrittenSoAndTheSameAgainOnceLoadedBack) {
  const std::string written = Written(QOBLoadScene(GetParam().scene, "t.json"));
  EXPECT_EQ(written, GetParam().written);
  EXPECT_EQ(Written(QOBLoadScene(written, "written")), written);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, WrittenSceneTest,
    ::testing::Values(
        WrittenCase{"empty", "{}", "{}\n"},
        WrittenCase{"keys_in_the_order_given",
                    R"({"helper": {"types": {}}, "objects": {
                         "O": {"source": "#7 PRODUCT", "children": ["O", null], "interfaces": ["QOBINavigateObject"],
                               "baseObject": false},
                         "P": {}}})",
                    R"({
  "helper": {
    "types": {}
  },
  "objects": {
    "O": {"source": "#7 PRODUCT", "children": ["O", null], "interfaces": ["QOBINavigateObject"], "baseObject": false},
    "P": {}
  }
}
)"},
        WrittenCase{"values_as_the_platform_holds_them",
                    R"({"objects": {
                         "O": {"interfaces": ["QOBINavigateObject", "QOBIPLMNavOccurrence", "QOBINavigateObject"],
                               "repOccurrencesResult": 1, "referenceOfOccurrence": null, "childOccurrences": null,
                               "children": null, "repOccurrences": []},
                         "S": {"interfaces": ["QOBIPLMComponentsSet"], "listComponentsResult": -2147024809},
                         "N": {"interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigationsResult": -7}}})",
                    R"({
  "objects": {
    "O": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"], "repOccurrencesResult": "S_FALSE", "referenceOfOccurrence": null, "childOccurrences": [], "children": null, "repOccurrences": []},
    "S": {"interfaces": ["QOBIPLMComponentsSet"], "listComponentsResult": "E_INVALIDARG"},
    "N": {"interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigationsResult": -7}
  }
}
)"},
        WrittenCase{"frame_without_its_keys", R"({"layout": {"window": {}}, "navigatorWindow": {}})", R"({
  "layout": {"window": {}},
  "navigatorWindow": {}
}
)"},
        WrittenCase{"frame_with_nulls", R"({"navigatorWindow": {"root": null}, "layout": {"window": null}})", R"({
  "navigatorWindow": {"root": null},
  "layout": {"window": null}
}
)"},
        WrittenCase{"no_frame", R"({"navigatorWindow": null, "layout": null})", R"({
  "navigatorWindow": null,
  "layout": null
}
)"},
        // The parser keeps the members of name-keyed objects in name order;
        // the writer must not let that order through for the helper's roots.
        WrittenCase{"names_as_keys_in_an_order_of_their_own",
                    R"({"objects": {"Z": {}, "A": {}}, "layout": {"window": {"content": "Z"}},
                        "helper": {"roots": {"A": ["Z"], "Z": [null, "A"]}, "types": {"T2": ["A"], "T1": ["Z", "A"]}},
                        "plmTypes": {"B": "A", "A": null}})",
                    R"({
  "objects": {
    "Z": {},
    "A": {}
  },
  "layout": {"window": {"content": "Z"}},
  "helper": {
    "roots": {
      "Z": [null, "A"],
      "A": ["Z"]
    },
    "types": {
      "T1": ["Z", "A"],
      "T2": ["A"]
    }
  },
  "plmTypes": {
    "A": null,
    "B": "A"
  }
}
)"},
        WrittenCase{"types_as_given",
                    R"({"strict": false, "knowledgeTypes": ["K2", "K1", "K2"], "plmTypes": {"Document": null}})", R"({
  "strict": false,
  "knowledgeTypes": ["K2", "K1", "K2"],
  "plmTypes": {
    "Document": null
  }
}
)"},
        WrittenCase{"types_as_given_empty", R"({"knowledgeTypes": [], "plmTypes": {}})", R"({
  "knowledgeTypes": [],
  "plmTypes": {}
}
)"},
        // Exact, not safe text: JSON's escapes where JSON needs them, every
        // other character as it is, a long name whole.
        WrittenCase{"names_escaped_as_json_escapes_them",
                    R"({"objects": {"a\"b\\c\u001bd\u00e9\u2028": {"interfaces": ["QOBIAlias"], "alias": "t\tb\u007f"},
                                    ")" + std::string(300, 'n') + R"(": {"source": "#1 \u202e"}}})",
                    "{\n  \"objects\": {\n    \"a\\\"b\\\\c\\u001bd\xc3\xa9\xe2\x80\xa8\": {\"interfaces\": [\"QOBIAlias\"], "
                    "\"alias\": \"t\\tb\x7f\"},\n    \"" +
                        std::string(300, 'n') + "\": {\"source\": \"#1 \xe2\x80\xae\"}\n  }\n}\n"}),
    [](const ::testing::TestParamInfo<WrittenCase>& iInfo) { return std::string(iInfo.param.label); });

// A scene changed after loading is written as it is now: the keys given
// first, then what is no longer the default; a key given whose value has no
// form any more (a PLM type that is none) is left out.
TEST(ChangedSceneTest, IsWrittenWithTheKeysGivenThenWhatIsSetSince) {
  QOBSceneFile file = QOBLoadScene(R"({"objects": {
    "O": {"plmType": "Part", "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"]}}})");
  QOBMemObject& object = *file.scene->Find("O");
  object.EditRare().plmType.clear();
  object.childOccurrences = {&object};
  file.SetSource(object, "#3 PRODUCT");
  file.scene->SetStrict(true);
  EXPECT_EQ(Written(file), R"({
  "objects": {
    "O": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavOccurrence"], "childOccurrences": ["O"], "source": "#3 PRODUCT"}
  },
  "strict": true
}
)");
}

// Only a scene built in code can hold a name that is not UTF-8; it is
// written, not refused.
TEST(BuiltSceneTest, ABytePartOfNoUtf8CharacterIsWrittenAsTheReplacementCharacter) {
  QOBSceneFile file;
  file.scene = std::make_unique<QOBMemScene>();
  file.scene->Add("A\xff", {});
  EXPECT_EQ(Written(file), "{\n  \"objects\": {\n    \"A\xef\xbf\xbd\": {}\n  }\n}\n");
}

}  // namespace
