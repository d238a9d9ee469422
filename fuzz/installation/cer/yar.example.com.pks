ipk2qzt public-key file 1
x25519: 50142ae0b32c3f3f3347287427ffb0ec534aea8e884ab71f0663ee1a1e521f2e
ed25519: ea1b23537bc9302663e766b432099d71dc93547c16081841228ad3cbd5584cd7
identity: d73090c18e5276e97344f040e4248ff7
created: 2026-12-24T09:33:43Z
# Development key device: public-key file of one enterprise.
# x25519 is the enterprise's encryption key, ed25519 its verification key,
# identity the enterprise identity (hexadecimal) the file was made for.
# The signature line is Ed25519 by the ed25519 key over every byte above it;
# a file edited in any way is refused.
signature: ab5f187b8b739fcb6b4ef0d76ea647f4028da302fb27c10bcc4e16c676eaed33f271a795c2a2e42347703f17beaeb9a6efa095f98f064960ce0d54514dc81c0c
