/// \file
/// The compact lists and texts of an in-memory object's fields: one pointer
/// each, null while empty, since most objects leave most of them empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

/// A list of `T` that takes one pointer while it is empty, and one block
/// (its size, its capacity, then its elements) once it holds any: a vector
/// for the fields of an object that are usually empty. Its elements are
/// contiguous, as a vector's, and it is assigned from a braced list or a
/// vector.
template <class T>
class QOBMemList {
 public:
  /// The element type.
  using value_type = T;
  /// The type of sizes and positions.
  using size_type = std::size_t;
  /// A reference to an element.
  using reference = T&;
  /// A reference to an element, to read.
  using const_reference = const T&;
  /// An iterator: a pointer to an element.
  using iterator = T*;
  /// An iterator to read: a pointer to an element.
  using const_iterator = const T*;

  QOBMemList() noexcept = default;
  /// A list of `iItems`, in their order.
  QOBMemList(std::initializer_list<T> iItems) { _Assign(iItems.begin(), iItems.end()); }
  /// A copy of `iItems`.
  QOBMemList(const std::vector<T>& iItems) { _Assign(iItems.begin(), iItems.end()); }
  /// A copy of `iOther`.
  QOBMemList(const QOBMemList& iOther) { _Assign(iOther.begin(), iOther.end()); }
  /// Takes `ioOther`'s elements; `ioOther` is left empty.
  QOBMemList(QOBMemList&& ioOther) noexcept : _block(std::exchange(ioOther._block, nullptr)) {}
  ~QOBMemList() { _Release(); }
  /// Makes it a copy of `iOther`.
  QOBMemList& operator=(const QOBMemList& iOther) {
    if (this != &iOther) QOBMemList(iOther).swap(*this);
    return *this;
  }
  /// Takes `ioOther`'s elements; `ioOther` is left empty.
  QOBMemList& operator=(QOBMemList&& ioOther) noexcept {
    QOBMemList(std::move(ioOther)).swap(*this);
    return *this;
  }

  /// The number of elements.
  std::size_t size() const noexcept { return _block ? _block->size : 0; }
  /// Whether it holds no element.
  bool empty() const noexcept { return size() == 0; }
  /// The number of elements it has room for (0 while it has no block).
  std::size_t capacity() const noexcept { return _block ? _block->capacity : 0; }
  /// The first element, null while it has no block.
  T* data() noexcept { return _block ? _block->Items() : nullptr; }
  /// The first element, to read; null while it has no block.
  const T* data() const noexcept { return _block ? _block->Items() : nullptr; }
  /// An iterator to the first element.
  T* begin() noexcept { return data(); }
  /// An iterator past the last element.
  T* end() noexcept { return data() + size(); }
  /// An iterator to the first element, to read.
  const T* begin() const noexcept { return data(); }
  /// An iterator past the last element, to read.
  const T* end() const noexcept { return data() + size(); }
  /// The element at `iAt`, which must be below size().
  T& operator[](std::size_t iAt) noexcept { return data()[iAt]; }
  /// The element at `iAt`, to read; `iAt` must be below size().
  const T& operator[](std::size_t iAt) const noexcept { return data()[iAt]; }
  /// The element at `iAt`; raises std::out_of_range past the end.
  const T& at(std::size_t iAt) const {
    if (iAt >= size()) throw std::out_of_range("QOBMemList::at");
    return data()[iAt];
  }
  /// The first element of a list that is not empty.
  T& front() noexcept { return data()[0]; }
  /// The first element of a list that is not empty, to read.
  const T& front() const noexcept { return data()[0]; }
  /// The last element of a list that is not empty.
  T& back() noexcept { return data()[size() - 1]; }
  /// The last element of a list that is not empty, to read.
  const T& back() const noexcept { return data()[size() - 1]; }

  /// Makes room for `iCapacity` elements in all.
  void reserve(std::size_t iCapacity) {
    if (iCapacity > capacity()) _Grow(iCapacity);
  }
  /// Appends a copy of `iItem`.
  void push_back(const T& iItem) { emplace_back(iItem); }
  /// Appends `iItem`, moved.
  void push_back(T&& iItem) { emplace_back(std::move(iItem)); }
  template <class... Args>
  /// Appends an element made of `iArgs`, and yields it.
  T& emplace_back(Args&&... iArgs) {
    if (size() == capacity()) return _GrowAndAppend(T(std::forward<Args>(iArgs)...));
    new (end()) T(std::forward<Args>(iArgs)...);
    ++_block->size;
    return back();
  }
  /// Removes the elements; the block stays.
  void clear() noexcept {
    if (empty()) return;
    std::destroy(begin(), end());
    _block->size = 0;
  }
  /// Exchanges the elements of the two lists.
  void swap(QOBMemList& ioOther) noexcept { std::swap(_block, ioOther._block); }

  /// Whether the two lists hold equal elements in the same order.
  friend bool operator==(const QOBMemList& iA, const QOBMemList& iB) {
    return std::equal(iA.begin(), iA.end(), iB.begin(), iB.end());
  }
  /// Whether the list and the vector hold equal elements in the same order.
  friend bool operator==(const QOBMemList& iA, const std::vector<T>& iB) {
    return std::equal(iA.begin(), iA.end(), iB.begin(), iB.end());
  }

 private:
  template <class>
  friend class QOBMemOptionalList;

  struct alignas(alignof(T) > 8 ? alignof(T) : 8) Block {
    std::uint32_t size;
    std::uint32_t capacity;
    T* Items() noexcept { return reinterpret_cast<T*>(this + 1); }
  };

  /// The block of capacity 0 that an empty list may hold: shared, never
  /// freed (a list of an absent QOBMemOptionalList holds none).
  static Block* _Empty() noexcept {
    static constinit Block empty{0, 0};
    return &empty;
  }
  template <class It>
  void _Assign(It iFirst, It iLast) {
    const auto count = static_cast<std::size_t>(std::distance(iFirst, iLast));
    if (count == 0) return;
    _Grow(count);
    for (; iFirst != iLast; ++iFirst) emplace_back(*iFirst);
  }
  /// Appends `ioItem` (made first, since it may come from one of the
  /// list's own elements) to a list that is full.
  T& _GrowAndAppend(T&& ioItem) {
    _Grow(std::max<std::size_t>(4, 2 * capacity()));
    new (end()) T(std::move(ioItem));
    ++_block->size;
    return back();
  }
  /// Moves the elements to a new block of `iCapacity` elements.
  void _Grow(std::size_t iCapacity) {
    if (iCapacity > UINT32_MAX) throw std::length_error("QOBMemList: too many elements");
    auto* block = static_cast<Block*>(::operator new(sizeof(Block) + iCapacity * sizeof(T)));
    block->size = static_cast<std::uint32_t>(size());
    block->capacity = static_cast<std::uint32_t>(iCapacity);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (_block) std::memcpy(static_cast<void*>(block->Items()), _block->Items(), size() * sizeof(T));
    } else {
      std::uninitialized_move(begin(), end(), block->Items());
    }
    _Release();
    _block = block;
  }
  void _Release() noexcept {
    if (!_block) return;
    std::destroy(begin(), end());
    if (_block->capacity != 0) ::operator delete(_block);
    _block = nullptr;
  }

  Block* _block = nullptr;
};

/// A QOBMemList that may be absent, as a std::optional of one, in one
/// pointer: an absent one holds no block, a present empty one the shared
/// empty block.
template <class T>
class QOBMemOptionalList {
 public:
  QOBMemOptionalList() noexcept = default;
  /// An absent list.
  QOBMemOptionalList(std::nullopt_t) noexcept {}
  /// Makes it absent.
  QOBMemOptionalList& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  /// Makes it present, holding `iList`.
  QOBMemOptionalList& operator=(QOBMemList<T> iList) noexcept {
    _list = std::move(iList);
    _Present();
    return *this;
  }
  /// A copy of `iOther`: absent, or present with copies of its elements.
  QOBMemOptionalList(const QOBMemOptionalList& iOther) : _list(iOther._list) {
    if (iOther) _Present();
  }
  /// Makes it a copy of `iOther`.
  QOBMemOptionalList& operator=(const QOBMemOptionalList& iOther) {
    if (this != &iOther) {
      _list = iOther._list;
      if (iOther) _Present();
    }
    return *this;
  }
  /// Takes `ioOther`'s list; `ioOther` stays present, and empty, if it was
  /// present, as a moved-from std::optional does.
  QOBMemOptionalList(QOBMemOptionalList&& ioOther) noexcept : _list(std::move(ioOther._list)) {
    if (has_value()) ioOther._Present();
  }
  /// Takes `ioOther`'s list; `ioOther` stays present, and empty, if it was present.
  QOBMemOptionalList& operator=(QOBMemOptionalList&& ioOther) noexcept {
    _list = std::move(ioOther._list);
    if (has_value()) ioOther._Present();
    return *this;
  }

  /// Whether the list is present.
  bool has_value() const noexcept { return _list._block != nullptr; }
  /// Whether the list is present.
  explicit operator bool() const noexcept { return has_value(); }
  /// The list, which must be present.
  QOBMemList<T>& operator*() noexcept { return _list; }
  /// The list, to read; it must be present.
  const QOBMemList<T>& operator*() const noexcept { return _list; }
  /// The list, which must be present.
  QOBMemList<T>* operator->() noexcept { return &_list; }
  /// The list, to read; it must be present.
  const QOBMemList<T>* operator->() const noexcept { return &_list; }
  /// Makes it present and empty.
  QOBMemList<T>& emplace() noexcept {
    _list = QOBMemList<T>();
    _Present();
    return _list;
  }
  /// Makes it absent.
  void reset() noexcept { _list = QOBMemList<T>(); }

  /// Whether it is absent.
  friend bool operator==(const QOBMemOptionalList& iA, std::nullopt_t) noexcept { return !iA; }
  /// Whether it is present and holds the vector's elements in their order.
  friend bool operator==(const QOBMemOptionalList& iA, const std::vector<T>& iB) { return iA && *iA == iB; }

 private:
  void _Present() noexcept {
    if (!_list._block) _list._block = QOBMemList<T>::_Empty();
  }
  QOBMemList<T> _list;
};

/// A text that takes one pointer while it is empty, and one block (its
/// size, then its characters and a terminating null) otherwise: for the
/// names an object usually leaves empty. Read as a std::string_view.
class QOBMemText {
 public:
  QOBMemText() noexcept = default;
  /// A copy of `iText`.
  QOBMemText(std::string_view iText) { _Assign(iText); }
  /// A copy of the null-terminated `iText`.
  QOBMemText(const char* iText) { _Assign(iText); }
  /// A copy of `iText`.
  QOBMemText(const std::string& iText) { _Assign(iText); }
  /// A copy of `iOther`.
  QOBMemText(const QOBMemText& iOther) { _Assign(iOther); }
  /// Takes `ioOther`'s text; `ioOther` is left empty.
  QOBMemText(QOBMemText&& ioOther) noexcept : _block(std::exchange(ioOther._block, nullptr)) {}
  ~QOBMemText() { ::operator delete(_block); }
  /// Makes it a copy of `iOther`.
  QOBMemText& operator=(const QOBMemText& iOther) {
    if (this != &iOther) QOBMemText(iOther).swap(*this);
    return *this;
  }
  /// Takes `ioOther`'s text; `ioOther` is left empty.
  QOBMemText& operator=(QOBMemText&& ioOther) noexcept {
    QOBMemText(std::move(ioOther)).swap(*this);
    return *this;
  }

  /// The number of characters.
  std::size_t size() const noexcept { return _block ? _block->size : 0; }
  /// Whether it holds no character.
  bool empty() const noexcept { return !_block; }
  /// The characters, null-terminated ("" when empty).
  const char* c_str() const noexcept { return _block ? _block->Chars() : ""; }
  /// The characters, as a view.
  std::string_view view() const noexcept { return {c_str(), size()}; }
  /// The characters, as a view.
  operator std::string_view() const noexcept { return view(); }
  /// Makes it empty.
  void clear() noexcept { QOBMemText().swap(*this); }
  /// Exchanges the texts of the two.
  void swap(QOBMemText& ioOther) noexcept { std::swap(_block, ioOther._block); }

  /// Whether it holds the characters of `iB`.
  friend bool operator==(const QOBMemText& iA, std::string_view iB) noexcept { return iA.view() == iB; }

 private:
  struct Block {
    std::size_t size;
    char* Chars() noexcept { return reinterpret_cast<char*>(this + 1); }
  };
  void _Assign(std::string_view iText) {
    if (iText.empty()) return;
    _block = static_cast<Block*>(::operator new(sizeof(Block) + iText.size() + 1));
    _block->size = iText.size();
    std::memcpy(_block->Chars(), iText.data(), iText.size());
    _block->Chars()[iText.size()] = '\0';
  }
  Block* _block = nullptr;
};

/// A list of names that also answers whether it holds a name in constant
/// time (expected), however long it is: for the knowledge types an object
/// supports, which a service looks up at each call. It takes one pointer
/// while it is empty, and one block (the names, in their order, duplicates
/// and all) once it holds any. The index of the names is made at the first
/// lookup and dropped at each edit, so that a list that is only read in
/// order (written back to a file, checked) costs no index. Its names are
/// read as those of a `std::vector<std::string>`, by index or iteration, and
/// not written in place: it is assigned, appended to or cleared as a whole,
/// so that no edit leaves the index stale.
class QOBMemNameList {
 public:
  /// The element type.
  using value_type = std::string;
  /// The type of sizes and positions.
  using size_type = std::size_t;
  /// A reference to a name, to read.
  using const_reference = const std::string&;
  /// A reference to a name, to read: names are not written in place.
  using reference = const_reference;
  /// An iterator to read: a pointer to a name.
  using const_iterator = const std::string*;
  /// An iterator to read: names are not written in place.
  using iterator = const_iterator;

  QOBMemNameList() noexcept = default;
  /// A list of `iNames`, in their order.
  QOBMemNameList(std::initializer_list<std::string> iNames) : QOBMemNameList(std::vector<std::string>(iNames)) {}
  /// A list of `iNames`, in their order; takes them.
  QOBMemNameList(std::vector<std::string> iNames) {
    if (!iNames.empty()) _block = std::make_unique<Block>(std::move(iNames));
  }
  /// A copy of `iOther`'s names (its index is made again when needed).
  QOBMemNameList(const QOBMemNameList& iOther) : QOBMemNameList(iOther.empty() ? std::vector<std::string>() : iOther._block->names) {}
  /// Takes `ioOther`'s names; `ioOther` is left empty.
  QOBMemNameList(QOBMemNameList&& ioOther) noexcept = default;
  ~QOBMemNameList() = default;
  /// Makes it a copy of `iOther`.
  QOBMemNameList& operator=(const QOBMemNameList& iOther) {
    if (this != &iOther) QOBMemNameList(iOther).swap(*this);
    return *this;
  }
  /// Takes `ioOther`'s names; `ioOther` is left empty.
  QOBMemNameList& operator=(QOBMemNameList&& ioOther) noexcept = default;

  /// The number of names.
  std::size_t size() const noexcept { return _block ? _block->names.size() : 0; }
  /// Whether it holds no name.
  bool empty() const noexcept { return size() == 0; }
  /// An iterator to the first name.
  const std::string* begin() const noexcept { return _block ? _block->names.data() : nullptr; }
  /// An iterator past the last name.
  const std::string* end() const noexcept { return begin() + size(); }
  /// The name at `iAt`, which must be below size().
  const std::string& operator[](std::size_t iAt) const noexcept { return begin()[iAt]; }
  /// The name at `iAt`; raises std::out_of_range past the end.
  const std::string& at(std::size_t iAt) const {
    if (iAt >= size()) throw std::out_of_range("QOBMemNameList::at");
    return begin()[iAt];
  }
  /// The first name of a list that is not empty.
  const std::string& front() const noexcept { return begin()[0]; }
  /// The last name of a list that is not empty.
  const std::string& back() const noexcept { return begin()[size() - 1]; }

  /// Whether it holds `iName`: a look at the index, made first if an edit
  /// dropped it (a pass over the names, once per edit).
  bool Contains(std::string_view iName) const {
    if (!_block) return false;
    if (!_block->indexed) _block->MakeIndex();
    return _block->index.contains(iName);
  }

  /// Appends `iName`.
  void push_back(std::string iName) {
    if (!_block) _block = std::make_unique<Block>(std::vector<std::string>());
    _block->DropIndex();
    _block->names.push_back(std::move(iName));
  }
  /// Removes the names and their block.
  void clear() noexcept { _block.reset(); }
  /// Exchanges the names of the two lists.
  void swap(QOBMemNameList& ioOther) noexcept { _block.swap(ioOther._block); }

  /// Whether the two lists hold equal names in the same order.
  friend bool operator==(const QOBMemNameList& iA, const QOBMemNameList& iB) {
    return std::equal(iA.begin(), iA.end(), iB.begin(), iB.end());
  }
  /// Whether the list and the vector hold equal names in the same order.
  friend bool operator==(const QOBMemNameList& iA, const std::vector<std::string>& iB) {
    return std::equal(iA.begin(), iA.end(), iB.begin(), iB.end());
  }

 private:
  struct Block {
    explicit Block(std::vector<std::string> iNames) noexcept : names(std::move(iNames)) {}
    /// Indexes the names; on failure the index stays unmade.
    void MakeIndex() {
      std::unordered_set<std::string_view> made;
      made.reserve(names.size());
      made.insert(names.begin(), names.end());
      index.swap(made);
      indexed = true;
    }
    /// Forgets the index, whose views an edit may leave dangling.
    void DropIndex() noexcept {
      index.clear();
      indexed = false;
    }
    std::vector<std::string> names;
    /// Views of `names`, valid while no edit comes between.
    std::unordered_set<std::string_view> index;
    bool indexed = false;
  };
  // A lookup of a list read only makes the index in the block: the list's
  // names and order stay as they are.
  std::unique_ptr<Block> _block;
};
