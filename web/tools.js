// The editor's tools. A tool is an object of four calls that the editor
// makes (editor.js says when): down(at, event), move(at, event), up() and
// key(event), at being an editor pixel {x, y}. A tool changes pixels
// through P.editor.paint, which refuses the built-in patterns, inside a
// step of P.work (beginStep, endStep), which undo takes back whole, and
// shows what it changed with P.editor.changed. P.editor.tool is the
// current one.
'use strict';

(function (P) {
  var T = {};
  P.tools = T;

  // The pixels on the line from a to b, so that a quick stroke leaves no gaps.
  T.line = function (a, b) {
    var points = [];
    var dx = Math.abs(b.x - a.x);
    var dy = -Math.abs(b.y - a.y);
    var sx = a.x < b.x ? 1 : -1;
    var sy = a.y < b.y ? 1 : -1;
    var err = dx + dy;
    var x = a.x;
    var y = a.y;
    for (;;) {
      points.push({ x: x, y: y });
      if (x === b.x && y === b.y) {
        break;
      }
      var e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
    return points;
  };

  // The pencil: a press paints a pixel, a drag a line of them, one step
  // for the whole stroke; Space or Enter paints the pixel under the cursor.
  var last = null;
  T.pencil = {
    name: 'pencil',
    down: function (at) {
      var E = P.editor;
      P.work.beginStep();
      last = at;
      E.paint(at.x, at.y, P.colour);
      E.changed();
    },
    move: function (at) {
      var E = P.editor;
      if (!P.work.step || !last || (at.x === last.x && at.y === last.y)) {
        return;
      }
      var changed = false;
      T.line(last, at).forEach(function (pt) {
        changed = E.paint(pt.x, pt.y, P.colour) || changed;
      });
      last = at;
      if (changed) {
        E.changed();
      }
    },
    up: function () {
      if (P.work.step) {
        P.work.endStep();
      }
      last = null;
    },
    key: function (e) {
      if (e.key !== ' ' && e.key !== 'Enter') {
        return false;
      }
      if (P.editor.paint(P.cursor.x, P.cursor.y, P.colour)) {
        P.editor.changed();
      }
      return true;
    },
  };

  P.editor.tool = T.pencil;
})(GlypharoPage);
