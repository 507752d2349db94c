#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tavrin::bridge {

// A growable byte buffer whose new bytes are not cleared: the bridge fills them right away,
// and clearing a large argument's room would cost as much as copying it.
class ByteBuffer {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }

  void resize(size_t size) {
    if (size > capacity_) grow(size);
    size_ = size;
  }
  void append(const char* bytes, size_t count) {
    if (count == 0) return;
    size_t at = size_;
    resize(size_ + count);
    std::memcpy(data_.get() + at, bytes, count);
  }
  void push_back(char byte) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = byte;
  }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  void grow(size_t needed) {
    size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity < needed) capacity *= 2;
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tavrin::bridge
