  };
})(this);
