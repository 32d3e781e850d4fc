// glypharo for Node, imported: the names of index.d.ts, and as the default
// export the object that `require('glypharo')` gives.
export * from './index.js';
import * as glypharo from './index.js';
export default glypharo;
