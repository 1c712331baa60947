// SHA-256 and HMAC-SHA-256 on the Windows CryptoAPI.
#include <windows.h>
#include <wincrypt.h>

#include "hx_internal.h"

// A plain-text key blob: header, key length, key bytes.
struct HxKeyBlob {
  BLOBHEADER header;
  DWORD length;
  BYTE key[HX_KEY_LIMIT];
};

/* Hashes data with a hash object already made, and reads exactly 32 bytes back. */
static int hash_into(HCRYPTHASH hash, const void *data, size_t length, unsigned char out[32]) {
  static const BYTE empty = 0;
  const BYTE *message = data ? (const BYTE *)data : &empty;
  if (!CryptHashData(hash, message, (DWORD)length, 0)) return 0;
  DWORD n = 32;
  return CryptGetHashParam(hash, HP_HASHVAL, out, &n, 0) && n == 32;
}

/* The key imported as an RC2 plain-text blob usable for HMAC; the blob copy is wiped after use. */
static int import_key(HCRYPTPROV provider, const void *key, size_t key_length, HCRYPTKEY *out) {
  HxKeyBlob blob;
  ZeroMemory(&blob, sizeof blob);
  blob.header.bType = PLAINTEXTKEYBLOB;
  blob.header.bVersion = CUR_BLOB_VERSION;
  blob.header.aiKeyAlg = CALG_RC2;
  blob.length = (DWORD)key_length;
  CopyMemory(blob.key, key, key_length);
  DWORD size = (DWORD)(sizeof blob.header + sizeof blob.length + key_length);
  BOOL ok = CryptImportKey(provider, (const BYTE *)&blob, size, 0, CRYPT_IPSEC_HMAC_KEY, out);
  SecureZeroMemory(&blob, sizeof blob);
  return ok ? 1 : 0;
}

/* HMAC on CALG_SHA_256 with empty inner and outer strings, or a plain SHA-256 without a key. Hash,
   key and context are released in that order whatever failed. */
int hx_digest(const void *data, size_t length, const void *key, size_t key_length, unsigned char out[32]) {
  HCRYPTPROV provider = 0;
  HCRYPTKEY hkey = 0;
  HCRYPTHASH hash = 0;
  int ok = 0;
  if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    if (!key) {
      ok = CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) && hash_into(hash, data, length, out);
    } else if (import_key(provider, key, key_length, &hkey) &&
               CryptCreateHash(provider, CALG_HMAC, hkey, 0, &hash)) {
      HMAC_INFO info;
      ZeroMemory(&info, sizeof info);
      info.HashAlgid = CALG_SHA_256;
      ok = CryptSetHashParam(hash, HP_HMAC_INFO, (const BYTE *)&info, 0) && hash_into(hash, data, length, out);
    }
  }
  if (hash) CryptDestroyHash(hash);
  if (hkey) CryptDestroyKey(hkey);
  if (provider) CryptReleaseContext(provider, 0);
  return ok;
}
