// Linked at the start of the page's module (emcc --pre-js), inside its
// factory. The module carries its WebAssembly in itself as a data: address
// (SINGLE_FILE). Where fetch is a function the runtime fetches that
// address, and the answer comes only once the page's thread is free again,
// after the browser has read the page and drawn it once; without fetch it
// decodes the bytes at once and compiles them while the page is read. This
// shadows fetch inside the factory alone: the module fetches nothing else.
// eslint-disable-next-line no-unused-vars
var fetch = undefined;
