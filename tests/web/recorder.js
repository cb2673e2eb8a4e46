// Put into a page before its own scripts (evaluateOnNewDocument): watches
// the page's WebGL calls, as tolvane-draw-dump watches the desktop
// program's GL calls. A frame is the draw calls up to a flush. It keeps
//   - each set of vertex heights (the y of every vertex, as 32-bit
//     patterns) that a frame draws and that differs from the set before;
//   - for each wanted set K, the first frame that draws it, read back
//     before the browser shows it (RGBA, bottom row first);
//   - the viewports set, the draw calls and the frames drawn;
//   - the frames in flight: at the start of each frame (its clear), how many
//     of the page's own fences (one after each of its frames) the GPU had
//     not yet signalled (`ahead`: their most, and how often each count was
//     seen). A fence the page deletes before it is signalled is kept until
//     it is, so that a page that stops looking is still counted;
//   - the last matrix handed to the shader (`mvp`);
//   - on request (`snapNext`), the lit pixels of the next frame drawn.
// Arguments: the set numbers to photograph, and how many sets to keep.
(function(wanted, maxSets) {
  const rec = window.__tolvaneRecorder = {
    sets: [], photos: {}, viewports: [], draws: 0, frames: 0, vertices: null, inFrame: false, titles: [],
    ahead: 0, aheadSeen: {}, snapNext: false, snap: null, mvp: null,
  };
  // The page's fences, until signalled. They belong to the context they
  // were made in: a lost one takes them with it.
  const fences = [];
  // Those of them the page has deleted: deleted for real once signalled.
  const deleted = new Set();
  document.addEventListener('webglcontextlost', () => { fences.length = 0; deleted.clear(); }, true);
  const wantedSets = new Set(wanted);
  // Every title the page sets, with the page's time: [title, ms].
  rec.titles = [];
  const title = Object.getOwnPropertyDescriptor(Document.prototype, 'title');
  Object.defineProperty(Document.prototype, 'title', {
    configurable: true,
    get() { return title.get.call(this); },
    set(value) {
      rec.titles.push([String(value), performance.now()]);
      title.set.call(this, value);
    },
  });
  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  rec.heightsBase64 = function() {
    const all = new Uint8Array(rec.sets.length * (rec.sets[0] ? rec.sets[0].length * 4 : 0));
    rec.sets.forEach((set, i) => all.set(new Uint8Array(set.buffer), i * set.length * 4));
    return base64(all);
  };
  rec.photoBase64 = function(k) {
    const photo = rec.photos[k];
    return photo ? {width: photo.width, height: photo.height, rgba: base64(photo.rgba)} : null;
  };
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const bufferData = proto.bufferData, bufferSubData = proto.bufferSubData;
    const drawElements = proto.drawElements, flush = proto.flush, viewport = proto.viewport, clear = proto.clear;
    const fenceSync = proto.fenceSync, getSyncParameter = proto.getSyncParameter, deleteSync = proto.deleteSync;
    const uniformMatrix4fv = proto.uniformMatrix4fv;
    proto.uniformMatrix4fv = function(location, transpose, value) {
      rec.mvp = Array.from(value);
      return uniformMatrix4fv.apply(this, arguments);
    };
    if (fenceSync) {
      proto.fenceSync = function() {
        const fence = fenceSync.apply(this, arguments);
        if (fence && fences.length < 1000) fences.push(fence);
        return fence;
      };
      proto.deleteSync = function(fence) {
        if (!fences.includes(fence)) return deleteSync.apply(this, arguments);
        deleted.add(fence);  // deleted for real once signalled, below
      };
    }
    proto.clear = function() {
      if (!rec.inFrame && fenceSync) {
        let pending = 0;
        for (let i = 0; i < fences.length;) {
          if (getSyncParameter.call(this, fences[i], this.SYNC_STATUS) === this.SIGNALED) {
            // The page may still hold it, to ask for itself.
            if (deleted.delete(fences[i])) deleteSync.call(this, fences[i]);
            fences.splice(i, 1);
          } else {
            ++pending;
            ++i;
          }
        }
        rec.ahead = Math.max(rec.ahead, pending);
        rec.aheadSeen[pending] = (rec.aheadSeen[pending] || 0) + 1;
      }
      return clear.apply(this, arguments);
    };
    proto.bufferData = function(target, data) {
      if (target === this.ARRAY_BUFFER && ArrayBuffer.isView(data)) {
        rec.vertices = new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
      }
      return bufferData.apply(this, arguments);
    };
    proto.bufferSubData = function(target, offset, data) {
      if (target === this.ARRAY_BUFFER && rec.vertices && ArrayBuffer.isView(data) &&
          offset + data.byteLength <= rec.vertices.length) {
        rec.vertices.set(new Uint8Array(data.buffer, data.byteOffset, data.byteLength), offset);
      }
      return bufferSubData.apply(this, arguments);
    };
    proto.viewport = function(x, y, width, height) {
      rec.viewports.push([x, y, width, height, rec.frames]);
      return viewport.apply(this, arguments);
    };
    proto.drawElements = function() {
      ++rec.draws;
      rec.inFrame = true;
      return drawElements.apply(this, arguments);
    };
    proto.flush = function() {
      if (rec.inFrame && rec.vertices) {
        rec.inFrame = false;
        ++rec.frames;
        const words = new Uint32Array(rec.vertices.buffer, 0, Math.floor(rec.vertices.length / 4));
        const heights = new Uint32Array(Math.floor(words.length / 3));
        for (let i = 0; i < heights.length; ++i) heights[i] = words[3 * i + 1];
        const last = rec.sets[rec.sets.length - 1];
        const same = last && last.length === heights.length && last.every((h, i) => h === heights[i]);
        let k = -1;  // which set the frame draws, if kept
        if (same) {
          k = rec.sets.length - 1;
        } else if (rec.sets.length < maxSets) {
          rec.sets.push(heights);
          k = rec.sets.length - 1;
        }
        if (rec.snapNext) {
          const width = this.drawingBufferWidth, height = this.drawingBufferHeight;
          const rgba = new Uint8Array(width * height * 4);
          this.readPixels(0, 0, width, height, this.RGBA, this.UNSIGNED_BYTE, rgba);
          let lit = 0;
          for (let i = 0; i < rgba.length; i += 4) if (rgba[i] > 128) ++lit;
          rec.snap = {width, height, lit};
          rec.snapNext = false;
        }
        if (wantedSets.has(k) && !(k in rec.photos)) {
          const width = this.drawingBufferWidth, height = this.drawingBufferHeight;
          const rgba = new Uint8Array(width * height * 4);
          this.readPixels(0, 0, width, height, this.RGBA, this.UNSIGNED_BYTE, rgba);
          rec.photos[k] = {width, height, rgba};
        }
      }
      return flush.apply(this, arguments);
    };
  }
})
