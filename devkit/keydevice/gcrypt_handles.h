// libgcrypt's handles as owning pointers: each is released by its own libgcrypt call when
// the pointer goes, on every path.
#pragma once

#include <gcrypt.h>

#include <memory>

namespace ipk2qzt {

template <auto Release>
struct GcryptRelease {
  template <typename Handle>
  void operator()(Handle* handle) const {
    Release(handle);
  }
};

using Cipher = std::unique_ptr<gcry_cipher_handle, GcryptRelease<gcry_cipher_close>>;
using Mac = std::unique_ptr<gcry_mac_handle, GcryptRelease<gcry_mac_close>>;
using Hash = std::unique_ptr<gcry_md_handle, GcryptRelease<gcry_md_close>>;
using Mpi = std::unique_ptr<gcry_mpi, GcryptRelease<gcry_mpi_release>>;
using Point = std::unique_ptr<gcry_mpi_point, GcryptRelease<gcry_mpi_point_release>>;
using Context = std::unique_ptr<gcry_context, GcryptRelease<gcry_ctx_release>>;
using Sexp = std::unique_ptr<gcry_sexp, GcryptRelease<gcry_sexp_release>>;

}  // namespace ipk2qzt
