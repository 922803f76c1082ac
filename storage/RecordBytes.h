#pragma once
// The bytes of one piece of a record: its fixed part, its null bitmap or one variable
// value. A piece either holds a copy of its bytes or, for a record read straight off a
// page that outlives it, points into that page: a listing cuts millions of pieces and
// need not copy them. Copying a piece always copies its bytes, so a copied record never
// depends on the page it came from.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orodorev {

class RecordBytes {
 public:
  RecordBytes() = default;
  RecordBytes(const uint8_t* first, const uint8_t* last) { copy(first, static_cast<size_t>(last - first)); }
  RecordBytes(std::initializer_list<uint8_t> bytes) { copy(bytes.begin(), bytes.size()); }
  // Implicit, as the pieces were vectors before: code that builds a piece as a vector
  // hands it over unchanged.
  RecordBytes(const std::vector<uint8_t>& bytes) { copy(bytes.data(), bytes.size()); }
  RecordBytes(const RecordBytes& other) { copy(other.data_, other.size_); }
  RecordBytes(RecordBytes&& other) noexcept { take(other); }
  RecordBytes& operator=(const RecordBytes& other) {
    if (this != &other) copy(other.data_, other.size_);
    return *this;
  }
  RecordBytes& operator=(RecordBytes&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }

  // Bytes that stay where they are; whoever asks for this keeps them alive as long as
  // the piece.
  static RecordBytes viewOf(const uint8_t* data, size_t size) {
    RecordBytes piece;
    piece.data_ = data;
    piece.size_ = size;
    return piece;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return data_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  const uint8_t& operator[](size_t index) const { return data_[index]; }
  const uint8_t& at(size_t index) const {
    if (index >= size_) throw std::out_of_range("RecordBytes::at");
    return data_[index];
  }
  const uint8_t& front() const { return data_[0]; }
  const uint8_t& back() const { return data_[size_ - 1]; }
  bool ownsBytes() const { return owned_ != nullptr || size_ == 0; }

  operator std::span<const uint8_t>() const { return {data_, size_}; }
  std::vector<uint8_t> toVector() const { return {begin(), end()}; }

  friend bool operator==(const RecordBytes& a, const RecordBytes& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const RecordBytes& a, const std::vector<uint8_t>& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  void take(RecordBytes& other) {
    owned_ = std::move(other.owned_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }

  void copy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> fresh;
    if (size > 0) {
      fresh = std::make_unique_for_overwrite<uint8_t[]>(size);
      std::memcpy(fresh.get(), data, size);
    }
    owned_ = std::move(fresh);
    data_ = owned_.get();
    size_ = size;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<uint8_t[]> owned_;
};

}  // namespace orodorev
