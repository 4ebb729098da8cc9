// The object-model semantics that the library relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "QOBIPLMComponent.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBListPtr.h"
#include "QOBLomTypeServices.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"
#include "QOBSceneTest.h"
#include "QOBUnicodeString.h"

namespace {
// Atomic because the replaced operator new below serves every thread of the process. Its initial
// value is a constant, so it is ready for allocations made before main.
std::atomic<long> gAllocations{0};
}  // namespace

// Counts every allocation of the process, so that a test can tell that a
// piece of code allocates nothing.
void* operator new(std::size_t iSize) {
  ++gAllocations;
  // malloc may return null for a size of 0, while operator new must return a usable pointer or
  // throw, so an empty request asks for one byte.
  if (void* p = std::malloc(iSize ? iSize : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and so must go back through free. Both
// forms are replaced because the compiler may call either the plain or the sized one.
void operator delete(void* iPointer) noexcept { std::free(iPointer); }
void operator delete(void* iPointer, std::size_t) noexcept { std::free(iPointer); }

namespace {
using enum QOBMemInterface;

// Whether the count above includes what the platform allocates. It does not
// on Windows: each DLL links its own copy of the C++ runtime, whose
// operator new this program cannot replace, so a test that needs to see the
// platform allocate cannot run there.
bool CountsThePlatformsAllocations() {
  // The probe runs at the first call only and its answer is kept. Call this before reading
  // gAllocations for a measurement, or the probe's own allocations could be counted in it.
  static const bool counted = [] {
    const long before = gAllocations;
    const QOBMemScene probe;  // allocates its knowledge types inside the platform
    return gAllocations - before > 0;
  }();
  return counted;
}

class HandleTest : public QOBSceneTest {};

TEST_F(HandleTest, CastOnAssignmentQueriesTheInterface) {
  QOBMemObject& occurrence = Add("O", {NavOccurrence, Component});
  QOBMemObject& plain = Add("P", {NavigateObject});
  QOBBaseUnknown_var node = occurrence.Unknown();

  QOBIPLMNavOccurrence_var asOccurrence = node;
  ASSERT_TRUE(!!asOccurrence);
  EXPECT_EQ(occurrence.As<QOBIPLMNavOccurrence>(), asOccurrence.Get());
  // One reference is the object's own, one is held by `node` and one by `asOccurrence`.
  EXPECT_EQ(occurrence.RefCount(), 3u);

  // The cast gives null, but the assignment must still drop the reference held before, which takes
  // `occurrence` from 3 to 2.
  asOccurrence = QOBBaseUnknown_var(plain.Unknown());
  EXPECT_TRUE(!asOccurrence) << "an object without the interface casts to null";
  EXPECT_EQ(occurrence.RefCount(), 2u) << "the old reference is released";

  // Casting a null handle gives another null handle and does not raise, unlike dereferencing one.
  QOBIPLMComponent_var fromNull = QOBBaseUnknown_var();
  EXPECT_TRUE(!fromNull);
}

TEST_F(HandleTest, BaseHandleAssignmentCopiesWithoutQuery) {
  QOBMemObject& object = Add("O", {NavOccurrence});
  QOBIPLMNavOccurrence_var occurrence = QOBBaseUnknown_var(object.Unknown());
  QOBBaseUnknown_var copy;
  copy = occurrence;
  EXPECT_EQ(copy.Get(), static_cast<QOBBaseUnknown*>(occurrence.Get()));
  // The copy keeps the pointer of the interface it was assigned from, converted to the base type.
  // Two base pointers to one object can therefore differ, so comparing them does not tell whether
  // the objects are the same.
  EXPECT_NE(copy.Get(), object.Unknown());
  EXPECT_TRUE(equal_to(copy, occurrence));
}

TEST_F(HandleTest, BaseObjectIsOnePointerPerObject) {
  QOBMemObject& object = Add("O", {NavOccurrence, Component});
  QOBIPLMNavOccurrence_var occurrence = QOBBaseUnknown_var(object.Unknown());
  QOBIPLMComponent_var component = occurrence;
  void* first = nullptr;
  void* second = nullptr;
  // Querying CLSID_QOBBaseUnknown gives the same pointer whichever interface is asked, which makes
  // it the one to compare for identity.
  ASSERT_EQ(occurrence->QueryInterface(CLSID_QOBBaseUnknown, &first), S_OK);
  ASSERT_EQ(component->QueryInterface(CLSID_QOBBaseUnknown, &second), S_OK);
  EXPECT_EQ(first, second);
  // A successful query adds a reference that belongs to the caller, so each of the two is released
  // here.
  static_cast<QOBBaseUnknown*>(first)->Release();
  static_cast<QOBBaseUnknown*>(second)->Release();

  object.baseObject = false;
  // Starts as a non-null pointer, so that finding null afterwards shows that the failed query
  // wrote it.
  void* none = &first;
  EXPECT_LT(component->QueryInterface(CLSID_QOBBaseUnknown, &none), 0);
  EXPECT_EQ(none, nullptr);
}

// Setting the flag of one object, or of several in one chained assignment,
// leaves what they answer to of every other interface as it was.
TEST_F(HandleTest, TheBaseObjectFlagChangesOnlyTheBaseObjectsQuery) {
  QOBMemObject& a = Add("A", {NavOccurrence, Alias});
  QOBMemObject& b = Add("B", {Component});
  // The objects have different interfaces, so an assignment that carried over more than the flag
  // would show in the queries below: A must still answer QOBIAlias, and B must still refuse
  // QOBIPLMNavOccurrence.
  a.baseObject = b.baseObject = false;
  EXPECT_FALSE(a.baseObject);
  EXPECT_FALSE(b.baseObject);
  void* pointer = &pointer;
  EXPECT_EQ(a.QueryInterface(CLSID_QOBBaseUnknown, &pointer), E_NOINTERFACE);
  EXPECT_EQ(pointer, nullptr);
  ASSERT_EQ(a.QueryInterface(IID_QOBIAlias, &pointer), S_OK);
  EXPECT_EQ(pointer, a.As<QOBIAlias>());
  static_cast<QOBBaseUnknown*>(pointer)->Release();
  EXPECT_EQ(b.QueryInterface(IID_QOBIPLMNavOccurrence, &pointer), E_NOINTERFACE);

  a.baseObject = true;
  ASSERT_EQ(a.QueryInterface(CLSID_QOBBaseUnknown, &pointer), S_OK);
  EXPECT_EQ(pointer, a.Unknown());
  static_cast<QOBBaseUnknown*>(pointer)->Release();
}

/// A query of an interface number, and whether the object of QueryTest
/// answers it.
struct QueryCase {
  const char* name;
  std::uint32_t number;
  bool answers;
};

class QueryTest : public QOBSceneTest, public ::testing::WithParamInterface<QueryCase> {};

// Whichever of its pointers is asked, an object answers the numbers of the
// interfaces it has with its own pointer, and refuses every other number,
// those past the last interface included, leaving its count alone.
TEST_P(QueryTest, EveryPointerAnswersTheSameNumbers) {
  const QueryCase& c = GetParam();
  QOBMemObject& object = Add("O", {NavOccurrence, NavEntity, Alias});
  // The object's base pointer and one pointer for each interface it was added with; every number
  // is asked through all four.
  QOBBaseUnknown* const pointers[] = {object.Unknown(), object.As<QOBIPLMNavOccurrence>(),
                                      object.As<QOBIPLMNavEntity>(), object.As<QOBIAlias>()};
  // Set by the first pointer that answers, then compared with what the other three answer.
  void* first = nullptr;
  for (QOBBaseUnknown* asked : pointers) {
    void* pointer = &pointer;
    // The IID is made from a bare number, so that numbers belonging to no interface can be asked
    // too.
    const HRESULT result = asked->QueryInterface(IID{c.number}, &pointer);
    if (!c.answers) {
      EXPECT_EQ(result, E_NOINTERFACE);
      EXPECT_EQ(pointer, nullptr);
      EXPECT_EQ(object.RefCount(), 1u);
      continue;
    }
    ASSERT_EQ(result, S_OK);
    // Maps the answered pointer back to its object, which shows that the pointer belongs to
    // `object` and not merely that it is not null.
    EXPECT_EQ(QOBMemObject::From(static_cast<QOBBaseUnknown*>(pointer)), &object);
    if (!first) first = pointer;
    EXPECT_EQ(pointer, first) << "another pointer answers another one";
    EXPECT_EQ(object.RefCount(), 2u);
    // Brings the count back to 1; without it the next pointer's query would find 3 instead of 2.
    static_cast<QOBBaseUnknown*>(pointer)->Release();
  }
}

// Adding 0x100 leaves the low byte of a number as it was, so a query that looked at that byte
// alone would take 0x100 + IID_QOBIPLMNavEntity.Index for the interface itself and answer it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, QueryTest,
    ::testing::Values(QueryCase{"BaseObject", CLSID_QOBBaseUnknown.Index, true},
                      QueryCase{"BaseInterface", IID_QOBIPLMNavOccurrence.Index, true},
                      QueryCase{"Part", IID_QOBIPLMNavEntity.Index, true},
                      QueryCase{"LastPart", IID_QOBIAlias.Index, true},
                      QueryCase{"OtherBaseInterface", IID_QOBIPLMComponent.Index, false},
                      QueryCase{"OtherPart", IID_QOBIPLMNavReference.Index, false},
                      QueryCase{"KnowledgeType", IID_QOBIType.Index, false},
                      QueryCase{"PastTheLast", QOBInterfaceCount, false},
                      QueryCase{"ByteOfTheBaseObject", 0x100, false},
                      QueryCase{"ByteOfAPart", 0x100 + IID_QOBIPLMNavEntity.Index, false},
                      QueryCase{"Largest", UINT32_MAX, false}),
    [](const auto& iInfo) { return std::string(iInfo.param.name); });

TEST_F(HandleTest, DereferencingANullHandleRaises) {
  QOBIPLMComponent_var none;
  EXPECT_TRUE(!none);
  // The handle's arrow operator raises, so AddRef is not reached with a null pointer.
  EXPECT_THROW(none->AddRef(), QOBNullVarError);
  EXPECT_THROW(QOBBaseUnknown_var()->AddRef(), QOBPlatformError);
}

// Runs without asking CountsThePlatformsAllocations: where the platform's allocations are not
// counted, it still checks those of the handle code compiled into this program.
TEST_F(HandleTest, CastsAndQueriesAllocateNothing) {
  QOBMemObject& object = Add("O", {NavOccurrence, Component});
  QOBBaseUnknown_var node = object.Unknown();
  // Read after the object and the first handle exist, because making those may allocate.
  const long before = gAllocations;
  for (int i = 0; i < 100; ++i) {
    QOBIPLMNavOccurrence_var occurrence = node;
    QOBIPLMComponent_var component = occurrence;
    QOBBaseUnknown_var copy = component;
    void* base = nullptr;
    copy->QueryInterface(CLSID_QOBBaseUnknown, &base);
    static_cast<QOBBaseUnknown*>(base)->Release();
  }
  EXPECT_EQ(gAllocations - before, 0);
}

/// Traced calls whose names are far too long for a string to hold in
/// itself: `call` makes one on `object`, named so, or passes such names.
struct TracedCase {
  const char* name;
  // A plain function pointer, so the lambdas below capture nothing; what they must keep from one
  // call to the next is static inside them.
  void (*call)(QOBMemObject& object);
};

class TracedCallTest : public QOBSceneTest, public ::testing::WithParamInterface<TracedCase> {};

// A traced call keeps numbers, not copies of its names: a thousand calls
// allocate as the trace grows, a few times, and not once each.
TEST_P(TracedCallTest, CopiesNoName) {
  if (!CountsThePlatformsAllocations()) GTEST_SKIP() << "the platform's allocations are not counted here";
  const std::string longName(4096, 'n');
  QOBMemObject& object = Add(longName, {Component});
  // The cases below build the same names from the object's name plus "Kind", "Type" or "None", so
  // these suffixes must match theirs. "None" is left undeclared on purpose.
  scene.AddPLMType(longName + "Kind", std::nullopt);
  scene.AddPLMType(longName + "Type", longName + "Kind");
  scene.SetTracing(true);
  // The first call of each kind makes what every later one reads.
  GetParam().call(object);
  const long before = gAllocations;
  for (int i = 0; i < 1000; ++i) GetParam().call(object);
  // One allocation for each call would make at least 1000. Storage that grows by a factor needs
  // only a few, so 50 leaves room without hiding a copied name.
  EXPECT_LT(gAllocations - before, 50);
  // The long name is in `on`, in `arg` or in both, depending on the call, so the sum is at least
  // 4096 in each case. A text that names nothing has an empty `on` and an `arg` of 4100
  // characters.
  EXPECT_GE(scene.Trace().back().on.size() + scene.Trace().back().arg.size(), longName.size()) << "names read back";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TracedCallTest,
    ::testing::Values(TracedCase{"OnAnObject",
                                 [](QOBMemObject& iObject) {
                                   QOBIPLMComponent* component = iObject.As<QOBIPLMComponent>();
                                   unsigned char once = 0;
                                   QOBPLMRepCharacteristicServices::IsOnceInstanciable(component, once);
                                 }},
                      TracedCase{"PassingPLMTypes",
                                 [](QOBMemObject& iObject) {
                                   // Static, so that the strings and types are made in the
                                   // unmeasured first call; made anew each time, they would be
                                   // counted as if the trace had allocated them.
                                   static const QOBPLMTypeH type((std::string(iObject.Name()) + "Type").c_str(),
                                                                 QOBPLMRepositoryName_Null);
                                   static const QOBPLMTypeH kind((std::string(iObject.Name()) + "Kind").c_str(),
                                                                 QOBPLMRepositoryName_Null);
                                   QOBPLMTypeDescriptor::IsKindOf(type, kind);
                                 }},
                      TracedCase{"PassingATextThatNamesNothing",
                                 [](QOBMemObject& iObject) {
                                   // Static for the same reason: joining this string in each call
                                   // would alone add a thousand allocations.
                                   static const std::string unknown = std::string(iObject.Name()) + "None";
                                   QOBIType_var type;
                                   QOBLomTypeProtectedServices::RetrieveKnowledgeType(unknown.c_str(), type);
                                 }}),
    [](const auto& iInfo) { return std::string(iInfo.param.name); });

class ListTest : public QOBSceneTest {};

TEST_F(ListTest, ValueListPositionsRunFromOne) {
  QOBMemObject& a = Add("A", {});
  QOBMemObject& b = Add("B", {});
  QOBListValQOBBaseUnknown_var list;
  list.Append(a.Unknown());
  // A null handle is an element like the others: it takes position 2 and counts in the size.
  list.Append(QOBBaseUnknown_var());
  list.Append(b.Unknown());
  ASSERT_EQ(list.Size(), 3);
  EXPECT_EQ(list[1].Get(), a.Unknown());
  EXPECT_TRUE(!list[2]);
  EXPECT_EQ(list[3].Get(), b.Unknown());
  EXPECT_EQ(a.RefCount(), 2u) << "each element holds its own reference";
  // Positions 0 and 4 are the nearest ones outside a list of three, and both raise.
  EXPECT_THROW(list[0], QOBPlatformError);
  EXPECT_THROW(list[4], QOBPlatformError);
}

TEST_F(ListTest, PointerListHoldsNoReferenceAndRemoveAllEmpties) {
  QOBMemObject& a = Add("A", {Component});
  QOBListPtrQOBIPLMComponent list(0);
  list.Append(a.As<QOBIPLMComponent>());
  list.Append(nullptr);
  // Still the object's own reference alone: whoever fills a pointer list must keep the objects
  // alive for as long as the list is used.
  EXPECT_EQ(a.RefCount(), 1u);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(static_cast<QOBIPLMComponent*>(list[1]), a.As<QOBIPLMComponent>());
  // Assigning through the index replaces the stored element and leaves the size as it is.
  list[1] = nullptr;
  EXPECT_EQ(static_cast<QOBIPLMComponent*>(list[1]), nullptr);
  EXPECT_THROW(list[3], QOBPlatformError);
  list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  EXPECT_EQ(list.Size(), 0);
}

struct SearchCase {
  const char* text;
  const char* needle;
  int start;
  QOBSearchMode mode;
  bool found;
};

class SearchSubStringTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchSubStringTest, IsNegativeExactlyWhenTheTextIsAbsent) {
  const SearchCase& c = GetParam();
  const int position = QOBUnicodeString(c.text).SearchSubString(c.needle, c.start, c.mode);
  // Only the sign is checked, so the cases do not fix which position a successful search returns.
  EXPECT_EQ(position >= 0, c.found) << '"' << c.needle << "\" in \"" << c.text << '"';
}

// Positions in the text count from 0: in "ab_Working_Area" the needle begins at 2, so a forward
// search from 3 misses it. Case matters, and an empty needle is found.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchSubStringTest,
    ::testing::Values(SearchCase{"Session_Working_Area", "_Working_Area", 0, QOBSearchForward, true},
                      SearchCase{"_Working_Area", "_Working_Area", 0, QOBSearchForward, true},
                      SearchCase{"_Working_Area(2)", "_Working_Area", 0, QOBSearchBackward, true},
                      SearchCase{"Working_Area", "_Working_Area", 0, QOBSearchForward, false},
                      SearchCase{"_working_area", "_Working_Area", 0, QOBSearchForward, false},
                      SearchCase{"", "_Working_Area", 0, QOBSearchForward, false},
                      SearchCase{"anything", "", 0, QOBSearchForward, true},
                      SearchCase{"ab_Working_Area", "_Working_Area", 3, QOBSearchForward, false}));

TEST(UnicodeStringTest, EqualityIsExact) {
  EXPECT_TRUE(QOBUnicodeString("Selected Objects") == QOBUnicodeString("Selected Objects"));
  EXPECT_FALSE(QOBUnicodeString("Selected Objects") == QOBUnicodeString("Selected objects"));
  EXPECT_FALSE(QOBUnicodeString("Selected Objects") == QOBUnicodeString("Selected Objects "));
  EXPECT_STREQ(QOBUnicodeString("x").CastToCharPtr(), "x");
}

// Pointer lists keep their first elements in the list object and move to
// heap storage beyond them: every size around that boundary must keep its
// elements, in order, through appends, copies and RemoveAll.
class PointerListSizeTest : public ::testing::TestWithParam<int> {
 protected:
  /// A distinct, recognisable pointer for each position.
  static void* At(int iPosition) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(iPosition) * 16); }
  // Expects an empty list, because Append must return the new size: the first element gives 1
  // whatever `iFrom` is. `iFrom` chooses the values, so that a second fill can be told from the
  // first. A failed ASSERT leaves this helper only, not the test that called it.
  static void Fill(QOBListPtrQOBBaseUnknown& oList, int iCount, int iFrom = 1) {
    for (int position = iFrom; position < iFrom + iCount; ++position)
      ASSERT_EQ(oList.Append(static_cast<QOBBaseUnknown*>(At(position))), position - iFrom + 1);
  }
  // The elements are made-up addresses, such as 16 for position 1, so they may be compared but not
  // dereferenced. The read one past the end must raise as well.
  static void ExpectHolds(QOBListPtrQOBBaseUnknown& iList, int iCount, int iFrom = 1) {
    ASSERT_EQ(iList.Size(), iCount);
    for (int position = 1; position <= iCount; ++position)
      EXPECT_EQ(static_cast<void*>(static_cast<QOBBaseUnknown*>(iList[position])), At(iFrom + position - 1))
          << "position " << position;
    EXPECT_THROW(iList[iCount + 1], QOBPlatformError);
  }
};

TEST_P(PointerListSizeTest, AppendsKeepEveryElementInOrder) {
  QOBListPtrQOBBaseUnknown list(0);
  Fill(list, GetParam());
  ExpectHolds(list, GetParam());
}

TEST_P(PointerListSizeTest, CopiesHoldTheSameElementsAndStayIndependent) {
  QOBListPtrQOBBaseUnknown list(0);
  Fill(list, GetParam());
  QOBListPtrQOBBaseUnknown copy(list);
  ExpectHolds(copy, GetParam());
  // Growing and overwriting the copy would show in `list` if the two shared storage. An empty list
  // has no position 1 to overwrite.
  copy.Append(nullptr);
  if (GetParam() > 0) copy[1] = nullptr;
  ExpectHolds(list, GetParam());

  // The target starts empty, within its own storage, or on the heap with 40 elements. Its old
  // values start at 1000, so any that survive the assignment are recognised.
  for (int other : {0, 3, 40}) {
    QOBListPtrQOBBaseUnknown assigned(0);
    Fill(assigned, other, 1000);
    assigned = list;
    ExpectHolds(assigned, GetParam());
  }
}

TEST_P(PointerListSizeTest, RemoveAllEmptiesForTheNextFill) {
  for (QOBCollec::MemoryHandling handling : {QOBCollec::KeepAllocatedMemory, QOBCollec::ReleaseAllocatedMemory}) {
    QOBListPtrQOBBaseUnknown list(0);
    Fill(list, GetParam());
    list.RemoveAll(handling);
    EXPECT_EQ(list.Size(), 0);
    // Five more elements than before, with other values: after 15 elements the second fill has 20
    // and crosses into heap storage, and a leftover of the first fill would show.
    Fill(list, GetParam() + 5, 500);
    ExpectHolds(list, GetParam() + 5, 500);
  }
}

// A listing makes room for all its elements at once and stores them: the
// slots must follow the elements already there, whatever storage they are in.
TEST_P(PointerListSizeTest, SlotsAppendedAtOnceFollowTheElementsAlreadyThere) {
  for (int already : {0, 5, 16, 40}) {
    QOBListPtrQOBBaseUnknown list(0);
    Fill(list, already);
    // The new slots count in the size at once, and the caller must then write each of them. With 5
    // elements already there and 16 asked for, slots[0] is position 6 and the list ends with 21.
    void** slots = list.AppendSlots(GetParam());
    for (int i = 0; i < GetParam(); ++i) slots[i] = At(already + 1 + i);
    ExpectHolds(list, already + GetParam());
  }
}

TEST_P(PointerListSizeTest, SlotsWithoutGrowingAreRefusedBeyondTheStorage) {
  QOBListPtrQOBBaseUnknown list(0);
  Fill(list, 3);
  void** slots = list.TryAppendSlots(GetParam());
  // The list stores 16 elements in itself and 3 are taken, so up to 13 more fit. Asking for 0 or 1
  // gives slots, 0 included; asking for 15 would make 18 and gives null, with the three elements
  // left as they were.
  EXPECT_EQ(slots != nullptr, 3 + GetParam() <= 16);
  if (!slots) return ExpectHolds(list, 3);
  for (int i = 0; i < GetParam(); ++i) slots[i] = At(4 + i);
  ExpectHolds(list, 3 + GetParam());
}

TEST_P(PointerListSizeTest, AllocatesOnlyBeyondItsOwnStorageOrWhenSizedAhead) {
  if (!CountsThePlatformsAllocations()) GTEST_SKIP() << "the platform's allocations are out of this program's sight";
  {
    const long before = gAllocations;
    QOBListPtrQOBBaseUnknown list(0);
    Fill(list, GetParam());
    // Up to 16 elements stay inside the list object and allocate nothing; the seventeenth makes
    // the list move to the heap.
    EXPECT_EQ(gAllocations - before > 0, GetParam() > 16);
  }
  QOBListPtrQOBBaseUnknown sized(GetParam());
  // Read after the constructor, whose allocation is allowed; only the appends that follow must
  // allocate nothing.
  const long before = gAllocations;
  Fill(sized, GetParam());
  EXPECT_EQ(gAllocations - before, 0) << "a list constructed with its size needs no more storage";
}

// 15, 16 and 17 lie on either side of the 16 elements that a list keeps in itself; change them
// together with that capacity.
INSTANTIATE_TEST_SUITE_P(AroundTheOwnStorage, PointerListSizeTest, ::testing::Values(0, 1, 15, 16, 17, 32, 33, 100));

}  // namespace
