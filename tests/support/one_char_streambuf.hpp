// A stream buffer over fixed bytes that shows the reader one character at a
// time, so that it can tell how far the reader looked, not only how far it
// took: looked() counts the positions handed out, the end included.
#ifndef APSOLUTNA_TESTS_ONE_CHAR_STREAMBUF_HPP
#define APSOLUTNA_TESTS_ONE_CHAR_STREAMBUF_HPP

#include <cstddef>
#include <streambuf>
#include <string>

class OneCharStreambuf : public std::streambuf {
 public:
  explicit OneCharStreambuf(std::string bytes) : bytes_(std::move(bytes)) {}

  // Characters taken: the position of the next character.
  std::size_t taken() const {
    return gptr() == nullptr ? 0 : static_cast<std::size_t>(gptr() - bytes_.data());
  }
  // Positions looked at; the end of the input counts as one position.
  std::size_t looked() const { return looked_; }

 protected:
  int_type underflow() override {
    const std::size_t pos = taken();
    if (pos + 1 > looked_) looked_ = pos + 1;
    if (pos >= bytes_.size()) return traits_type::eof();
    char* c = &bytes_[pos];
    setg(c, c, c + 1);
    return traits_type::to_int_type(*c);
  }

 private:
  std::string bytes_;
  std::size_t looked_ = 0;
};

#endif  // APSOLUTNA_TESTS_ONE_CHAR_STREAMBUF_HPP
