#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace tavrin::bridge {

// Memory at a fixed address that grows in place, such as a mapping reserved once: a buffer
// kept in it never moves its bytes.
class GrowingStorage {
 public:
  virtual ~GrowingStorage() = default;
  virtual char* base() = 0;
  // Room for at least `size` bytes from base(); false when there is none.
  virtual bool grow(size_t size) = 0;
  // The pages can go; the room stays.
  virtual void release() = 0;
};

// A growable byte buffer whose new bytes are not cleared: the bridge fills them right away,
// and clearing a large argument's room would cost as much as copying it.
class ByteBuffer {
 public:
  char* data() { return data_ || !storage_ ? data_.get() : storage_->base(); }
  const char* data() const { return data_ || !storage_ ? data_.get() : storage_->base(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data(), size_}; }

  // Keeps the bytes in `storage` from now on, or on the heap again when it is null; empties
  // the buffer. What the storage cannot hold moves to the heap until the next release().
  void useStorage(std::shared_ptr<GrowingStorage> storage) {
    release();
    storage_ = std::move(storage);
  }

  void resize(size_t size) {
    if (size > capacity_) grow(size);
    size_ = size;
  }
  void append(const char* bytes, size_t count) {
    if (count == 0) return;
    size_t at = size_;
    resize(size_ + count);
    std::memcpy(data() + at, bytes, count);
  }
  void push_back(char byte) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = byte;
  }
  void clear() { size_ = 0; }
  // Gives the memory back.
  void release() {
    data_.reset();
    if (storage_ && capacity_ > 0) storage_->release();
    size_ = capacity_ = 0;
  }

 private:
  void grow(size_t needed) {
    size_t capacity = capacity_ ? capacity_ : 256;
    while (capacity < needed) capacity *= 2;
    if (storage_ && !data_ && storage_->grow(capacity)) {
      capacity_ = capacity;
      return;
    }
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_) std::memcpy(bigger.get(), data(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::shared_ptr<GrowingStorage> storage_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace tavrin::bridge
